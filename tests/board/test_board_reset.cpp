/*
 * Checks what a board reset does with the photo stored beside a vehicle in the database. Each test
 * inserts vehicle rows with codes 950 to 968, builds a shown window whose photo folder sits deep
 * inside its own temporary folder, and sends a controller batch through S_ClienteRead. It then
 * inspects the photo boxes, labels, logs and the files left on disk. The helpers at the top build
 * image bytes by hand: some are valid in less common formats, others are damaged or claim huge
 * sizes, so the decoder's limits and the handling of file names are driven by the data. Rows in
 * the test range are deleted before the first test and after each one.
 */
#include "TestDatabase.h"
#include "board/TfrmPrincipal.h"
#include "data/TDM.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace korva;
using namespace korva::test;

namespace {

// Encodes the image into a byte array in memory through a QBuffer, in the format named for Qt's
// image writers, so no file is touched.
QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Format_RGB32 has no alpha channel, so fill gives every pixel the same opaque colour.
QImage filled(QSize size, QColor colour) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

// Little-endian writers for the two metafile formats, enough for a filled rectangle.
struct LittleEndian {
    // Grows as values are appended; each writer returns the object so calls chain in file order.
    QByteArray bytes;
    LittleEndian& u16(quint16 v) {
        // Low byte first: u16(0x02FC) appends 0xFC and then 0x02.
        bytes.append(char(v & 0xFF)).append(char(v >> 8));
        return *this;
    }
    // Low half first, so u32(0x00010002) appends the bytes 02 00 01 00.
    LittleEndian& u32(quint32 v) { return u16(quint16(v & 0xFFFF)).u16(quint16(v >> 16)); }
};

// An EMF of 100 x 60 device pixels: a header, a solid brush, a rectangle, the end.
QByteArray emfRectangle(quint32 bgr) {
    // The records are built before the header because the header must carry the file's total size.
    LittleEndian body;
    body.u32(39).u32(24).u32(1).u32(0).u32(bgr).u32(0); // EMR_CREATEBRUSHINDIRECT
    body.u32(37).u32(12).u32(1);                        // EMR_SELECTOBJECT
    body.u32(43).u32(24).u32(0).u32(0).u32(99).u32(59); // EMR_RECTANGLE
    body.u32(14).u32(20).u32(0).u32(16).u32(20);        // EMR_EOF
    // The four records take 24 + 12 + 24 + 20 = 80 bytes, so total is 88 + 80 = 168.
    const quint32 total = 88 + quint32(body.bytes.size());
    LittleEndian head;
    head.u32(1).u32(88);
    head.u32(0).u32(0).u32(99).u32(59);     // bounds
    head.u32(0).u32(0).u32(2645).u32(1587); // frame, 0.01 mm
    head.u32(0x464D4520).u32(0x10000).u32(total).u32(5);
    head.u16(2).u16(0).u32(0).u32(0).u32(0);
    head.u32(1024).u32(768).u32(320).u32(240);
    return head.bytes + body.bytes;
}

// A placeable WMF of 100 x 60 at 96 units per inch with one filled rectangle.
QByteArray wmfRectangle(quint32 bgr) {
    // Each record begins with its size in 16-bit words, counting its own size and function fields:
    // the rectangle record is 2 + 1 + 4 = 7 words.
    LittleEndian records;
    records.u32(7).u16(0x02FC).u16(0).u32(bgr).u16(0);         // META_CREATEBRUSHINDIRECT
    records.u32(4).u16(0x012D).u16(0);                         // META_SELECTOBJECT
    records.u32(5).u16(0x020B).u16(0).u16(0);                  // META_SETWINDOWORG
    records.u32(5).u16(0x020C).u16(60).u16(100);               // META_SETWINDOWEXT
    records.u32(7).u16(0x041B).u16(60).u16(100).u16(0).u16(0); // META_RECTANGLE
    records.u32(3).u16(0x0000);                                // META_EOF
    // The records take 7 + 4 + 5 + 5 + 7 + 3 = 31 words; with the 9-word header, words is 40.
    const quint32 words = 9 + quint32(records.bytes.size() / 2);
    LittleEndian header;
    // These fields add up to 18 bytes, which are the 9 words counted in words.
    header.u16(1).u16(9).u16(0x0300).u32(words).u16(1).u32(7).u16(0);
    LittleEndian placeable;
    placeable.u32(0x9AC6CDD7).u16(0).u16(0).u16(0).u16(100).u16(60).u16(96).u32(0);
    // The checksum is the XOR of the ten little-endian 16-bit words already written (20 bytes),
    // and it is appended as the placeable header's last word.
    quint16 checksum = 0;
    for (int i = 0; i < 20; i += 2)
        checksum ^= qFromLittleEndian<quint16>(placeable.bytes.constData() + i);
    placeable.u16(checksum);
    // The placeable header comes first, then the standard header, then the records.
    return placeable.bytes + header.bytes + records.bytes;
}

// A small JPEG whose frame header claims 65000 x 65000 pixels.
QByteArray jpegBomb() {
    // Starts from a valid 16 x 16 JPEG, so everything except the claimed size is well formed.
    QByteArray bytes = encoded(filled({16, 16}, Qt::red), "JPG");
    // Only a baseline start-of-frame marker is searched for; if none is found, the bytes come back
    // unchanged.
    const qsizetype sof = bytes.indexOf("\xFF\xC0");
    // Offset 5 skips the two marker bytes, the two-byte segment length and the one-byte sample
    // precision, so the four replaced bytes are the height followed by the width.
    if (sof >= 0)
        bytes.replace(sof + 5, 4, QByteArray("\xFD\xE8\xFD\xE8", 4));
    return bytes;
}

// A photo as a camera writes it: grain everywhere, so that its compressed data is large.
QImage grainy(QSize size) {
    // Each pixel's value comes from its coordinates and there are no flat areas, so JPEG
    // compression cannot shrink the picture much. Cutting the file at two thirds therefore removes
    // real image data.
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y, qRgb(200 + (x * 7 + y * 13) % 50, (x * y) % 40, (x + y) % 30));
    return img;
}

// A JPEG whose orientation tag says it is to be shown turned a quarter clockwise, as phones
// write portrait photos.
QByteArray turnedJpeg(const QImage& stored) {
    // The segment is built with an explicit size because it contains zero bytes, and the plain
    // const char* constructor would stop at the first of them.
    const QByteArray tag("\xFF\xE1\x00\x22"
                         "Exif\x00\x00"
                         "II\x2A\x00\x08\x00\x00\x00"
                         "\x01\x00"
                         "\x12\x01\x03\x00\x01\x00\x00\x00\x06\x00\x00\x00"
                         "\x00\x00\x00\x00",
                         36);
    // Inserted at offset 2, right after the two-byte start-of-image marker, so the tag segment
    // comes before everything the encoder wrote.
    return encoded(stored, "JPG").insert(2, tag);
}

// A BMP header that claims 100000 x 100000 pixels, and a few bytes of them.
QByteArray bmpClaimingHuge() {
    // The file size field claims the 54 bytes of headers plus 64 pixel bytes, and pixel data
    // starts at 54, so only the width and height are out of proportion.
    LittleEndian b;
    b.u16(0x4D42).u32(54 + 64).u32(0).u32(54);
    b.u32(40).u32(100000).u32(100000).u16(1).u16(24).u32(0).u32(64).u32(2835).u32(2835).u32(0).u32(
        0);
    // Only 64 pixel bytes follow, while 100000 x 100000 pixels at 24 bits would need 30 000 000
    // 000 bytes.
    return b.bytes + QByteArray(64, '\x7F');
}

// Samples only the centre pixel, e.g. (32, 24) for a 64 x 48 picture. It accepts the colour when
// each channel is within 39 of the target, which leaves room for JPEG colour loss.
bool mostly(const QImage& img, QColor colour) {
    const QColor c = img.pixelColor(img.width() / 2, img.height() / 2);
    return qAbs(c.red() - colour.red()) < 40 && qAbs(c.green() - colour.green()) < 40 &&
           qAbs(c.blue() - colour.blue()) < 40;
}

// A shown window with its pilot queries on the private server and its photo folder three
// levels down in a temporary folder of its own, so that a file written beside or above the
// photo folder still lands where the test sees it.
struct Fixture {
    // Declared first, so it is destroyed last, after the window and data module that use the
    // folder inside it.
    QTemporaryDir root;
    Settings settings = dbSettings();
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TfrmPrincipal> w;

    // The photo folder is set before the data module and window are built. Only its parent
    // opt/korva is created here, yet photoFiles expects fotopilotos in the tree, so the folder
    // comes from the code under test.
    Fixture() {
        QDir(root.path()).mkpath(QStringLiteral("opt/korva"));
        settings.photoFolder = root.filePath(QStringLiteral("opt/korva/fotopilotos"));
        dm = std::make_unique<TDM>(settings);
        dm->Zconet.setHostName(QStringLiteral("127.0.0.1"));
        w = std::make_unique<TfrmPrincipal>(*dm, settings);
        w->installExceptionSink();
        w->show();
    }
    QString photoPath(const QString& name) const {
        return settings.photoFolder + QLatin1Char('/') + name;
    }
    QByteArray fileBytes(const QString& name) const {
        QFile f(photoPath(name));
        // A missing or unreadable file gives an empty array, so the comparison with the expected
        // bytes fails instead of crashing the test.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Every folder and file under the temporary root, hidden ones included.
    QStringList tree() const {
        QStringList paths;
        // Hidden and System are included so that dot-files and leftover temporary files also
        // appear; Subdirectories walks every level.
        QDirIterator it(root.path(),
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            paths << QDir(root.path()).relativeFilePath(it.next());
        // Sorted because the iterator's order is not fixed, and QCOMPARE on lists compares element
        // by element.
        paths.sort();
        return paths;
    }
};

} // namespace

// Keeps one database connection through m_admin for the whole run. Each test function inserts its
// vehicles before building its Fixture, so the window's queries find them.
class TestBoardReset : public QObject {
    Q_OBJECT

    Admin m_admin;

    // Builds a single INSERT as text. A null fileName or photo becomes SQL NULL, while an empty
    // but non-null one becomes '' or X''. The code fills CODIGO, PLACA and part of PILOTO, so 950
    // gives PLACA '950' and PILOTO 'Piloto 950'. Returns what exec returns; callers check it.
    bool addVehicle(int code, const QString& fileName, const QByteArray& photo) {
        const QString name =
            fileName.isNull() ? QStringLiteral("NULL")
                              : QStringLiteral("'%1'").arg(QString(fileName).replace("\\", "\\\\"));
        const QString blob = photo.isNull()
                                 ? QStringLiteral("NULL")
                                 : QStringLiteral("X'%1'").arg(QString::fromLatin1(photo.toHex()));
        return m_admin.exec(QStringLiteral("INSERT INTO VEICULO (CODIGO, PLACA, PILOTO, "
                                           "NOME_ARQ_FOTO, FOTO_PILOTO, DT_HR_CAD) VALUES (%1, "
                                           "'%1', 'Piloto %1', %2, %3, NOW())")
                                .arg(code)
                                .arg(name, blob));
    }

private slots:
    void initTestCase() {
        KORVA_REQUIRE_DB(m_admin);
        // Removes rows left over from an earlier, interrupted run; the range covers every code
        // used here, 950 to 968.
        KORVA_EXEC(m_admin, QStringLiteral("DELETE FROM VEICULO WHERE CODIGO BETWEEN 950 AND 999"));
    }
    void cleanup() {
        // QTest calls cleanup after each test function and after each data row, so every row of
        // photoFiles inserts vehicle 950 into an empty range.
        KORVA_EXEC(m_admin, QStringLiteral("DELETE FROM VEICULO WHERE CODIGO BETWEEN 950 AND 999"));
    }

    // The rows pin down the naming rules. Only the part after the last slash or backslash is kept,
    // so 'C:\Fotos\..\..\evil\x959.jpg' becomes x959.jpg. A leading drive letter with its colon is
    // dropped, but a leading colon alone is kept. Names that leave no file name write nothing. A
    // file is written even when its content cannot be shown.
    void photoFiles_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("written"); // file name inside the folder; empty: none
        QTest::addColumn<bool>("shown");
        // One 64 x 48 red picture serves most rows, so their colour checks use mostly(…, Qt::red).
        const QImage red = filled({64, 48}, Qt::red);
        const QByteArray jpeg = encoded(red, "JPG");
        QTest::newRow("JPEG named .JPG") << "FOTO950.JPG" << jpeg << "FOTO950.JPG" << true;
        QTest::newRow("BMP") << "b952.bmp" << encoded(red, "BMP") << "b952.bmp" << true;
        QTest::newRow("icon") << "i953.ico" << encoded(filled({32, 32}, Qt::red), "ICO")
                              << "i953.ico" << true;
        QTest::newRow("EMF") << "m954.emf" << emfRectangle(0x000000FF) << "m954.emf" << true;
        QTest::newRow("WMF, extension in capitals")
            << "m955.WMF" << wmfRectangle(0x000000FF) << "m955.WMF" << true;
        // PNG data decodes fine, but its type is not accepted, so the file is written and the box
        // stays empty.
        QTest::newRow("PNG is not a photo type")
            << "p956.png" << encoded(red, "PNG") << "p956.png" << false;
        QTest::newRow("damaged JPEG")
            << "d957.jpg" << jpeg.left(200) + QByteArray(300, 'x') << "d957.jpg" << false;
        // Content must match the extension: JPEG bytes under a .bmp name are refused.
        QTest::newRow("JPEG content named .bmp") << "j958.bmp" << jpeg << "j958.bmp" << false;
        QTest::newRow("folders and backslashes")
            << "C:\\Fotos\\..\\..\\evil\\x959.jpg" << jpeg << "x959.jpg" << true;
        QTest::newRow("parent folders") << "../../y960.jpeg" << jpeg << "y960.jpeg" << true;
        QTest::newRow("drive without separator") << "C:z961.jpg" << jpeg << "z961.jpg" << true;
        QTest::newRow("name starting with a colon") << ":c962.jpg" << jpeg << ":c962.jpg" << true;
        QTest::newRow("dot dot") << ".." << jpeg << "" << false;
        QTest::newRow("decompression bomb") << "bomb.jpg" << jpegBomb() << "bomb.jpg" << false;
        // A 6000 x 4000 picture must still be shown, inside the bound checked in photoFiles,
        // rather than refused for its size.
        QTest::newRow("24-megapixel camera photo")
            << "camera.jpg" << encoded(filled({6000, 4000}, Qt::red), "JPG") << "camera.jpg"
            << true;
        QTest::newRow("BMP claiming 100000 x 100000")
            << "claims.bmp" << bmpClaimingHuge() << "claims.bmp" << false;
        const QByteArray photo = encoded(grainy({400, 300}), "JPG");
        // Keeping two thirds of the grainy photo's bytes leaves a JPEG with no end, which must be
        // refused.
        QTest::newRow("truncated JPEG")
            << "cut.jpg" << photo.left(photo.size() * 2 / 3) << "cut.jpg" << false;
        // A motion photo keeps its video after the picture's end.
        QTest::newRow("JPEG with data after its end")
            << "motion.jpg" << photo + QByteArray(100000, '\x01') << "motion.jpg" << true;
        QTest::newRow("empty name") << "" << jpeg << "" << false;
        QTest::newRow("name ends in a separator") << "fotos/" << jpeg << "" << false;
    }
    void photoFiles() {
        QFETCH(QString, stored);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, written);
        QFETCH(bool, shown);
        QVERIFY2(addVehicle(950, stored, bytes), qPrintable(m_admin.lastError()));
        Fixture f;
        // The pre-stage lamp is lit first, so the later isHidden check proves that the reset
        // turned it off.
        f.w->board.imgPreA->show();
        // One batch: lane A's pilot code, then the reset message that loads the vehicle and its
        // photo.
        f.w->S_ClienteRead("cod_pilotoA:950@Alinhar:1");
        QCOMPARE(f.w->board.fotoPilotoA->hasPicture(), shown);
        if (shown) {
            QVERIFY(mostly(f.w->board.fotoPilotoA->picture(), Qt::red));
            // Decoded at the size it is shown, whatever the camera.
            const QSize decoded = f.w->board.fotoPilotoA->picture().size();
            // The bound allows, for example, 117 x 78 for a 3:2 camera photo fitted to the width.
            QVERIFY2(
                decoded.width() <= 117 && decoded.height() <= 105,
                qPrintable(QStringLiteral("%1 x %2").arg(decoded.width()).arg(decoded.height())));
        } else
            QVERIFY2(f.w->mLog.lines().last().startsWith(QStringLiteral("Photo of lane A")),
                     qPrintable(f.w->mLog.lines().last()));
        // Nothing is ever written outside the photo folder, nor left half-written in it, and
        // the reset went on.
        QStringList expected{"opt", "opt/korva", "opt/korva/fotopilotos"};
        // The tree holds the three folders and at most the one expected file. Any temporary file,
        // stray copy, or file written above the photo folder would add an entry and fail the
        // comparison.
        if (!written.isEmpty())
            expected << "opt/korva/fotopilotos/" + written;
        QCOMPARE(f.tree(), expected);
        if (!written.isEmpty())
            QCOMPARE(f.fileBytes(written), bytes);
        // Whatever happened to the photo, the rest of the reset ran: the lamp is off and the
        // vehicle label shows the empty card.
        QVERIFY(f.w->board.imgPreA->isHidden());
        QCOMPARE(f.w->board.lblVeiculoA->text(), QStringLiteral("# | "));
    }

    // With the camera position box ticked, the lanes are swapped on screen. Vehicle 961's 64 x 48
    // photo lands in fotoPilotoB, and lane B's name appears in lblPilotoA.
    void photosFollowTheCameraPosition() {
        QVERIFY(addVehicle(961, "a.jpg", encoded(filled({64, 48}, Qt::red), "JPG")));
        QVERIFY(addVehicle(962, "b.jpg", encoded(filled({40, 80}, Qt::blue), "JPG")));
        Fixture f;
        f.w->board.ckCameraPos->setChecked(true);
        f.w->S_ClienteRead("cod_pilotoA:961@cod_pilotoB:962@pilA:Ana@pilB:Bia@Alinhar:1");
        // The 64 x 48 photo is smaller than its box, so it keeps its own size rather than being
        // enlarged.
        QCOMPARE(f.w->board.fotoPilotoB->picture().size(), QSize(64, 48));
        QCOMPARE(f.w->board.fotoPilotoA->picture().size(), QSize(40, 80));
        QCOMPARE(f.w->board.lblPilotoA->text(), QStringLiteral("Bia"));
        // A smaller photo is drawn at its own size, centred.
        QCOMPARE(f.w->board.fotoPilotoB->drawnRect(), QRect(25, 28, 64, 48));
    }

    // A portrait photo from a phone is stored sideways with an orientation tag: it is shown
    // upright, decoded straight to the size of its box.
    void phonePortraitIsShownUpright() {
        // Stored as a 400 x 300 landscape picture, with a red top half and a blue bottom half.
        QImage stored(400, 300, QImage::Format_RGB32);
        stored.fill(Qt::blue);
        QImage top = filled({400, 150}, Qt::red);
        {
            QPainter p(&stored);
            p.drawImage(0, 0, top);
        }
        // turnedJpeg puts the orientation tag in front of the encoded picture.
        QVERIFY(addVehicle(968, "portrait.jpg", turnedJpeg(stored)));
        Fixture f;
        f.w->S_ClienteRead("cod_pilotoA:968@Alinhar:1");
        const QImage shown = f.w->board.fotoPilotoA->picture();
        // Turned, the picture is 300 x 400; scaled to 105 high, its width is 300 * 105 / 400 =
        // 78.75, kept as 78.
        QCOMPARE(shown.size(), QSize(78, 105));
        // Turned clockwise: what was the top is now on the right.
        const QColor left = shown.pixelColor(10, 52), right = shown.pixelColor(68, 52);
        // Row 52 is the middle of 105. x 10 lies in the left half, now blue, and x 68 lies in the
        // right half, now red.
        QVERIFY2(right.red() > 150 && left.blue() > 150,
                 qPrintable(QStringLiteral("%1 %2").arg(left.name(), right.name())));
    }

    // Both names reduce to same.jpg, lane B's through its backslash path.
    void sameFileNameOnBothLanes() {
        const QByteArray red = encoded(filled({64, 48}, Qt::red), "JPG");
        const QByteArray blue = encoded(filled({64, 48}, Qt::blue), "JPG");
        QVERIFY(addVehicle(963, "same.jpg", red));
        QVERIFY(addVehicle(964, "fotos\\same.jpg", blue));
        Fixture f;
        f.w->S_ClienteRead("cod_pilotoA:963@cod_pilotoB:964@Alinhar:1");
        // Lane A still shows red although the file on disk now holds lane B's bytes, so each box's
        // picture comes from its own row's data.
        QVERIFY(mostly(f.w->board.fotoPilotoA->picture(), Qt::red));
        QVERIFY(mostly(f.w->board.fotoPilotoB->picture(), Qt::blue));
        // Lane B is written last, so its bytes are the ones that remain.
        QCOMPARE(f.fileBytes("same.jpg"), blue);
    }

    void closedQueryAndNullPhotoLeaveThePhotoEmpty() {
        // A null name and a null photo are stored as SQL NULL.
        QVERIFY(addVehicle(965, QString(), QByteArray()));
        Fixture f;
        // A stale picture is placed in lane A, so the checks show that a lane with no pilot code
        // is emptied as well.
        f.w->board.fotoPilotoA->setPicture(filled({10, 10}, Qt::green));
        f.w->S_ClienteRead("cod_pilotoB:965@Alinhar:1");
        QVERIFY(!f.w->board.fotoPilotoA->hasPicture());
        QVERIFY(!f.w->board.fotoPilotoB->hasPicture());
        // mLog holds only its name line, so neither the empty lane nor the NULL photo counts as a
        // failure.
        QCOMPARE(f.w->mLog.lines(), QStringList{"mLog"});
        QCOMPARE(f.w->board.lblVeiculoA->text(), QStringLiteral("# | "));
        QCOMPARE(f.w->board.lblVeiculoB->text(), QStringLiteral("# | "));
        // The name label stays empty even though the row has a PILOTO value.
        QCOMPARE(f.w->board.lblPilotoB->text(), QString());
    }

    void aBadPhotoNoLongerKeepsThePreviousPairOnAir() {
        // The PNG is refused for its type, while lane B's JPEG is good.
        QVERIFY(addVehicle(966, "bad.png", encoded(filled({64, 48}, Qt::red), "PNG")));
        QVERIFY(addVehicle(967, "good.jpg", encoded(filled({64, 48}, Qt::blue), "JPG")));
        Fixture f;
        // The previous run's lamps, marks, times and reaction are on the board.
        f.w->S_ClienteRead("RA:0.1@RB:0.2@GanhaA:1@APS-HIGH:1@FB:7.1@pilA:Old@Alinhar:1@"
                           "pilA:New@RA:0.3@GanhaA:1@sB_Verde:1");
        // num_pilotoB comes after the reset, so its value shows that the batch went on past the
        // failed photo.
        f.w->S_ClienteRead("cod_pilotoA:966@cod_pilotoB:967@Alinhar:1@num_pilotoB:44");
        QVERIFY(f.w->board.imgGanhouA->isHidden());
        QVERIFY(f.w->board.imgStartB->isHidden());
        QVERIFY(f.w->board.lblReaA->isHidden());
        QVERIFY(f.w->laneState.reacaoA.isEmpty());
        QCOMPARE(f.w->board.lblPilotoA->text(), QStringLiteral("New"));
        QVERIFY(!f.w->board.fotoPilotoA->hasPicture());
        QVERIFY(mostly(f.w->board.fotoPilotoB->picture(), Qt::blue));
        // The rest of the batch was handled, and the failure is in the hidden log.
        QCOMPARE(f.w->laneState.numPilotoB, QByteArray("44"));
        // Two lines: the log's name line and the one failure.
        QCOMPARE(f.w->mLog.count(), 2);
        QVERIFY(f.w->mLog.line(1).contains(QStringLiteral("bad.png")));
    }

    void aScriptedRaceOnScreen() {
        Fixture f;
        // Grabbed before any data, as a reference for the pixels that the photos should cover.
        const QImage before = f.w->grab().toImage();
        // The names contain accented letters and are sent as Latin-1 bytes.
        f.w->S_ClienteRead(
            QString::fromUtf8("cod_pilotoA:1@cod_pilotoB:2@num_pilotoA:108@pilA:João Conceição "
                              "da Silva@apelidoA:Jota@carA:Opala@catA:Turbo@BatA:2@"
                              "num_pilotoB:115@pilB:Cláudio Araújo Pereira@carB:Gol@catB:Turbo@"
                              "Alinhar:1")
                .toLatin1());
        f.w->S_ClienteRead("APS-HIGH:1@BPS-HIGH:1@e_AA-HIGH:1@e_BA-HIGH:1");
        f.w->S_ClienteRead("sA_Verde:1@sB_Verde:1@RA:0.101@RB:0.222");
        f.w->S_ClienteRead("PA:1.201@PB:1.305@FA:6.789@FB:7.012@GanhaA:1");
        QCOMPARE(f.w->mLog.lines(), QStringList{"mLog"});
        // The short name is the first and last words of the full name, followed by the nickname in
        // brackets.
        QCOMPARE(f.w->board.lblPilotoA->text(), QStringLiteral("João Silva (Jota)"));
        QCOMPARE(f.w->board.lblVeiculoB->text(), QStringLiteral("#115 | Gol"));
        // Converted to RGB32 so that pixels can be compared with the qRgb values below.
        const QImage after = f.w->grab().toImage().convertToFormat(QImage::Format_RGB32);

        // Left spot: the winner mark; right spot: the green lamp.
        const QRect leftCore(549, 24, 20, 20), rightCore(751, 24, 20, 20);
        // Hides every other img widget that is 42 pixels wide, leaving the winner mark. If the
        // left spot then looks the same as in the full board, only the winner mark was drawn
        // there.
        for (BoardImage* i : f.w->findChildren<BoardImage*>())
            if (i != f.w->board.imgGanhouA && i->objectName().startsWith(QLatin1String("img")) &&
                i->width() == 42)
                i->hide();
        const QImage winnerOnly = f.w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(after.copy(leftCore), winnerOnly.copy(leftCore));
        // The centre of (751, 24, 20, 20) is (760, 33), and the lamp there must be clearly green.
        const QColor green = after.pixelColor(rightCore.center());
        QVERIFY(green.green() > green.red() + 50 && green.green() > green.blue() + 50);
        // Both photos cover the frames' pilot drawings; the timing rows stay keyed out.
        QVERIFY(after.pixel(454, 60) != before.pixel(454, 60));
        QVERIFY(after.pixel(865, 60) != before.pixel(865, 60));
        // The timing rows must still show the pure magenta key colour.
        QCOMPARE(after.pixel(100, 250), qRgb(255, 0, 255));
        QCOMPARE(f.w->board.lblTTotalA->text(), QStringLiteral("6.789"));
    }
};

// Creates the application object that the widgets need and runs every private slot as a test.
QTEST_MAIN(TestBoardReset)
#include "test_board_reset.moc"
