/*
 * Checks the main board window's fixed layout by grabbing it and comparing pixels. Most areas must
 * stay the fuchsia key colour, lamps and captions must land in set rectangles, and self-sizing
 * labels must keep their anchored edge. Each test builds a fresh Fixture, changes the visibility
 * or text of named board elements, and compares grabs taken before and after the change. Helpers
 * find differing, non-key or near-white pixels, send clicks to the topmost child, and read the
 * window's backing store. The pure geometry functions for centring the frame and fitting photos
 * are tested by value, and BoardImage repainting is checked in small standalone windows.
 */
#include "TestSettings.h"
#include "board/Artwork.h"
#include "board/Fonts.h"
#include "board/TfrmPrincipal.h"
#include "core/Settings.h"
#include "data/TDM.h"

#include <QFontInfo>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>

using namespace korva;

namespace {

// qRgb gives alpha 255, which matches what pixel() returns for the RGB32 grabs, so whole QRgb
// values can be compared.
const QRgb kFuchsia = qRgb(255, 0, 255);

// A shown main window in its design state, on the offscreen platform.
struct Fixture {
    // Members are built in declaration order, and this order is relied on: dm takes settings, the
    // window takes both, and b refers into the already built window.
    Settings settings = test::loopbackSettings();
    TDM dm{settings};
    TfrmPrincipal w{dm, settings};
    Board& b = w.board;

    Fixture() {
        // The result of the exposure wait is ignored, so a timeout does not fail the fixture
        // itself.
        w.show();
        (void)QTest::qWaitForWindowExposed(&w);
    }

    // Converting to RGB32 lets single pixels be compared with opaque qRgb values and whole grabs
    // be compared with QCOMPARE.
    QImage grab() { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    QList<BoardImage*> spot(bool left) const {
        if (left)
            return {b.imgPreA, b.imgStageA, b.imgStartA, b.imgDesclaA, b.imgQueA, b.imgGanhouA};
        return {b.imgPreB, b.imgStageB, b.imgStartB, b.imgDesclaB, b.imgGanhouB, b.imgQueB};
    }
    // Leaves both spots empty so a test can show exactly the lamps it checks.
    void hideLamps() {
        for (bool left : {true, false})
            for (BoardImage* i : spot(left))
                i->hide();
    }
};

// The smallest rectangle holding every pixel that differs between two grabs.
QRect differingPixels(const QImage& a, const QImage& b) {
    // Starts null. OR-ing a 1 by 1 rect into a null QRect yields that rect, so the result stays
    // null when the images match and otherwise grows to their bounding box. b is read at a's
    // coordinates, so both images must be the same size.
    QRect box;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

// Returns an empty string when every pixel in area is the key colour; otherwise it names the first
// offender in row order, with alpha masked off and the colour as six zero-padded hex digits. Tests
// compare the result with QString(), so a failure prints that message. area must lie inside img.
QString firstNonFuchsia(const QImage& img, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.pixel(x, y) != kFuchsia)
                return QStringLiteral("pixel %1,%2 is #%3")
                    .arg(x)
                    .arg(y)
                    .arg(img.pixel(x, y) & 0xFFFFFF, 6, 16, QLatin1Char('0'));
    return {};
}

// All three channels must be above 200, so the anti-aliased edges of white text can count, while
// fuchsia, whose green is 0, never does.
bool isWhitish(QRgb c) {
    return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200;
}

// Used to prove that a caption's ink reached an area, or that none did.
int whitishIn(const QImage& img, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += isWhitish(img.pixel(x, y));
    return n;
}

// Sends a click the way the window system does: to the topmost visible element at the point.
void clickAt(QWidget& window, QPoint pos, bool doubleClick = false) {
    // childAt skips hidden widgets and returns the deepest child at the point, so the click lands
    // where a user's click would; with no child there, the window itself takes it.
    QWidget* target = window.childAt(pos);
    if (!target)
        target = &window;
    // The QTest mouse functions take coordinates local to the receiving widget.
    const QPoint local = target->mapFrom(&window, pos);
    if (doubleClick)
        QTest::mouseDClick(target, Qt::LeftButton, {}, local);
    else
        QTest::mouseClick(target, Qt::LeftButton, {}, local);
}

// The largest number of rectangles a widget's paint events have covered.
struct RegionWatch : QObject {
    // A value above 1 shows that some repaint arrived as several separate rectangles.
    int mostRects = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            mostRects = std::max(mostRects, static_cast<QPaintEvent*>(e)->region().rectCount());
        // Returning false lets every paint event through, so watching does not change what is
        // drawn.
        return false;
    }
};

// What the window's backing store holds, without painting it afresh as grab() would.
QImage onScreen(QWidget& window) {
    // Partial repaints show here exactly as they were left, which grab() would hide by painting
    // the whole widget again.
    return window.screen()
        ->grabWindow(window.winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Every pixel gets its own colour, so a piece drawn from the wrong part of the picture is caught.
// For the 50 by 41 picture used, the last pixel (49, 40) is (245, 240, 157), so no channel wraps.
QImage gradient(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 5, y * 6, 255 - x * 2));
    return picture;
}

} // namespace

class TestBoard : public QObject {
    Q_OBJECT

private slots:
    void windowIsTheFixedKeyedBoard() {
        Fixture f;
        QCOMPARE(f.w.windowTitle(), QStringLiteral("KORVA - Lumeca"));
        QCOMPARE(f.w.size(), QSize(1320, 631));
        // Equal minimum and maximum sizes keep the window from being resized.
        QCOMPARE(f.w.minimumSize(), f.w.maximumSize());
        const QImage img = f.grab();
        QCOMPARE(img.size(), QSize(1320, 631));
        // Below the background strip, away from the check box, everything is the key colour.
        QCOMPARE(firstNonFuchsia(img, QRect(0, 300, 1320, 331)), QString());
        QCOMPARE(img.pixel(200, 30), colours::steelBlue.rgb()); // name plate, shifted by 4
        QCOMPARE(img.pixel(525, 10), colours::darkGrey.rgb());  // centre box
    }

    // Fills the timing labels with wide text, shows every column child and hides both toggled
    // covers; the column areas must still be keyed, so pnlEscondeA and pnlEscondeB are not what
    // keeps them keyed.
    void timingColumnsStayUnderThePermanentCovers() {
        Fixture f;
        for (BoardLabel* l : f.w.findChildren<BoardLabel*>()) {
            if (l->parentWidget() == f.b.pnlTempos)
                l->setText(QStringLiteral("88.888"));
        }
        for (QWidget* w : f.b.pnlTempos->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w != f.b.pnlEscondeA && w != f.b.pnlEscondeB)
                w->show();
        f.b.pnlEscondeA->hide();
        f.b.pnlEscondeB->hide();
        const QImage open = f.grab();
        // Corners are inclusive, so each column area is 207 by 195 pixels.
        QCOMPARE(firstNonFuchsia(open, QRect(QPoint(0, 88), QPoint(206, 282))), QString());
        QCOMPARE(firstNonFuchsia(open, QRect(QPoint(1110, 92), QPoint(1316, 286))), QString());
        // Laying the toggled covers changes nothing on screen.
        f.b.pnlEscondeA->show();
        f.b.pnlEscondeB->show();
        QCOMPARE(f.grab(), open);
    }

    void rankingViewLeavesTheBandBelowKeyed() {
        Fixture f;
        // Switches to the ranking view the same way the clicks test does.
        f.b.pnlTempos->hide();
        f.b.pnlClass->show();
        f.b.lblClassCat->setText(QStringLiteral("TURBO"));
        const QImage img = f.grab();
        QCOMPARE(firstNonFuchsia(img, QRect(QPoint(0, 500), QPoint(1319, 630))), QString());
        QCOMPARE(img.pixel(220, 15), colours::darkBlue.rgb()); // title bar
        // Any near-white pixel in the title bar counts as its caption having been drawn.
        QVERIFY(whitishIn(img, QRect(9, 13, 228, 25)) > 0);    // its caption
    }

    void eachLampIsDrawn40By40AtItsSpot_data() {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QRect>("drawn");
        // Corners are inclusive: 539..578 by 14..53 makes each full lamp 40 by 40, and the right
        // spot sits 202 pixels further right.
        const QRect left(QPoint(539, 14), QPoint(578, 53));
        const QRect right(QPoint(741, 14), QPoint(780, 53));
        for (const char* n : {"imgStartA", "imgDesclaA", "imgQueA", "imgGanhouA"})
            QTest::newRow(n) << n << left;
        for (const char* n : {"imgStartB", "imgDesclaB", "imgQueB", "imgGanhouB"})
            QTest::newRow(n) << n << right;
        // The half discs: pre-stage the upper half, stage the lower half.
        QTest::newRow("imgPreA") << "imgPreA" << QRect(QPoint(539, 14), QPoint(578, 33));
        QTest::newRow("imgStageB") << "imgStageB" << QRect(QPoint(741, 34), QPoint(780, 53));
    }
    void eachLampIsDrawn40By40AtItsSpot() {
        QFETCH(QString, element);
        QFETCH(QRect, drawn);
        Fixture f;
        f.hideLamps();
        const QImage without = f.grab();
        f.w.findChild<BoardImage*>(element)->show();
        // Compared against the board with every lamp hidden, so only pixels the shown element
        // changed make up the measured box.
        const QRect diff = differingPixels(without, f.grab());
        // Anti-aliased rows at the flat edge of a half disc may fall either side of the middle.
        QCOMPARE(diff.left(), drawn.left());
        QCOMPARE(diff.right(), drawn.right());
        QVERIFY2(qAbs(diff.top() - drawn.top()) <= 1 && qAbs(diff.bottom() - drawn.bottom()) <= 1,
                 qPrintable(QStringLiteral("drawn rows %1-%2").arg(diff.top()).arg(diff.bottom())));
        // A full lamp has no flat edge, so its box must match exactly.
        if (drawn.height() == 40)
            QCOMPARE(diff, drawn);
    }

    void topmostMarkOfEachSpotIsSeen() {
        // Left spot: the winner mark above the red-light mark; right spot: the reverse.
        Fixture f;
        // 20 by 20 squares, 10 pixels inside each 40 by 40 spot, so they stay clear of the
        // anti-aliased disc edges.
        const QRect leftCore(549, 24, 20, 20), rightCore(751, 24, 20, 20);
        // Each call hides every lamp first, so the grab shows only the given ones.
        auto showOnly = [&](std::initializer_list<BoardImage*> shown) {
            f.hideLamps();
            for (BoardImage* i : shown)
                i->show();
            return f.grab();
        };
        for (bool left : {true, false})
            for (BoardImage* i : f.spot(left))
                i->show();
        const QImage everything = f.grab();
        const QImage winnerA = showOnly({f.b.imgGanhouA});
        const QImage redA = showOnly({f.b.imgQueA});
        const QImage redB = showOnly({f.b.imgQueB});
        const QImage winnerB = showOnly({f.b.imgGanhouB});
        QCOMPARE(everything.copy(leftCore), winnerA.copy(leftCore));
        // Equality with one mark alone and inequality with the other shows which mark is on top;
        // the inequality also rules out the two marks looking the same there.
        QVERIFY(everything.copy(leftCore) != redA.copy(leftCore));
        QCOMPARE(everything.copy(rightCore), redB.copy(rightCore));
        QVERIFY(everything.copy(rightCore) != winnerB.copy(rightCore));
    }

    void preStageAloneIsABlueUpperHalfDisc() {
        Fixture f;
        f.hideLamps();
        f.b.imgPreA->show();
        const QImage img = f.grab();
        // A pixel in the upper half, where blue must beat red by more than 60 and also beat green.
        const QRgb upper = img.pixel(558, 24);
        QVERIFY(qBlue(upper) > qRed(upper) + 60 && qBlue(upper) > qGreen(upper));
        QVERIFY(qBlue(img.pixel(558, 45)) < 120); // the socket, not the lamp
    }

    void rightAlignedAutoLabelKeepsItsRightEdge_data() {
        QTest::addColumn<QString>("element");
        QTest::addColumn<int>("rightEdge");
        // The expected value is x plus width, the first column past the label.
        QTest::newRow("lblReaA") << "lblReaA" << 175;
        QTest::newRow("lblTTotalA") << "lblTTotalA" << 177;
        QTest::newRow("lblReaB") << "lblReaB" << 1221;
        QTest::newRow("lblTTotalB") << "lblTTotalB" << 1222;
        QTest::newRow("lblDRT") << "lblDRT" << 1309;
        QTest::newRow("lblClassTempo05") << "lblClassTempo05" << 235;
    }
    void rightAlignedAutoLabelKeepsItsRightEdge() {
        QFETCH(QString, element);
        QFETCH(int, rightEdge);
        Fixture f;
        auto* label = f.w.findChild<BoardLabel*>(element);
        int widths[3];
        int i = 0;
        // Short, long and empty text in turn: the right edge must hold for each, while the width
        // follows the text.
        for (const char* text : {"0.1", "1234.567890", ""}) {
            label->setText(QString::fromLatin1(text));
            QCOMPARE(label->x() + label->width(), rightEdge);
            widths[i++] = label->width();
        }
        QVERIFY(widths[1] > widths[0]);
        // Empty text must be narrower than "0.1", so the label shrinks as well as grows.
        QVERIFY(widths[2] < widths[0]);
    }

    void leftAlignedAutoLabelKeepsItsLeftEdge() {
        Fixture f;
        for (const char* text : {"A", "A much longer pilot name"}) {
            f.b.lblPilotoB->setText(QString::fromLatin1(text));
            QCOMPARE(f.b.lblPilotoB->x(), 933);
        }
        QVERIFY(f.b.lblPilotoB->width() > 67);
        f.b.lblHora->setText(QStringLiteral("14/03/24 | 09:05"));
        QCOMPARE(f.b.lblHora->x(), 613);
    }

    void longLeftPilotCaptionIsCutAt380() {
        Fixture f;
        f.b.lblPilotoA->setText(QString(60, QLatin1Char('W')));
        // Sixty W's are far wider than 380 pixels, so the box is capped and spans columns 11 to
        // 390.
        QCOMPARE(f.b.lblPilotoA->geometry(), QRect(11, 11, 380, 25));
        const QImage img = f.grab();
        // Ink reaches the last columns of the box and stops at its edge.
        QVERIFY(whitishIn(img, QRect(QPoint(370, 11), QPoint(390, 35))) > 0);
        // Beyond the caption's box the plate is untouched.
        QCOMPARE(whitishIn(img, QRect(QPoint(391, 11), QPoint(395, 35))), 0);
    }

    void longRightCaptionGrowsAndIsCutAtThePanelEdge() {
        Fixture f;
        f.b.lblPilotoB->setText(QString(60, QLatin1Char('W')));
        const QImage img = f.grab();
        // The right caption grows until the window edge cuts it: ink reaches column 1317, but the
        // last two columns stay keyed.
        QVERIFY(whitishIn(img, QRect(QPoint(1300, 11), QPoint(1317, 35))) > 0);
        QCOMPARE(firstNonFuchsia(img, QRect(QPoint(1318, 0), QPoint(1319, 630))), QString());
    }

    // The frame, title bar included, is what is centred: a frame is larger than the client
    // area, so its top-left lies up and to the left of where the client area alone would go.
    void windowFrameIsCentred_data() {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QPoint>("topLeft");
        // The spare room is halved and rounded down: (1600-1320)/2 = 140 and (900-631)/2 = 134.5,
        // giving 134.
        QTest::newRow("no frame") << QRect(0, 0, 1600, 900) << QSize(1320, 631) << QPoint(140, 134);
        QTest::newRow("title bar and borders")
            << QRect(0, 0, 1600, 900) << QSize(1328, 664) << QPoint(136, 118);
        QTest::newRow("available area below a top panel")
            << QRect(0, 30, 1920, 1050) << QSize(1328, 664) << QPoint(296, 223);
    }
    void windowFrameIsCentred() {
        QFETCH(QRect, available);
        QFETCH(QSize, frame);
        QFETCH(QPoint, topLeft);
        QCOMPARE(TfrmPrincipal::centredTopLeft(available, frame), topLeft);
    }

    void textStylesFallBackToInstalledFaces() {
        Fixture f;
        // QFontInfo reports the face actually matched rather than the one requested, so these
        // checks see the fallback.
        const QFontInfo bold(f.b.lblPilotoA->font());
        const QFontInfo regular(f.b.lblVeiculoB->font());
        const QFontInfo clock(f.b.lblHora->font());
        const QFontInfo check(f.b.ckCameraPos->font());
        // fontconfig may add the foundry: "URW Gothic [UKWN]".
        QVERIFY2(bold.family().startsWith(QStringLiteral("URW Gothic")), qPrintable(bold.family()));
        QVERIFY(bold.bold());
        QVERIFY(!regular.bold());
        // The stand-in face's line is taller than the board's: never larger than the design's
        // heights, and only as much smaller as the boxes need.
        QVERIFY(bold.pixelSize() <= 21 && bold.pixelSize() >= 16);
        QVERIFY(regular.pixelSize() <= 21 && regular.pixelSize() >= 16);
        QVERIFY(clock.pixelSize() <= 11 && clock.pixelSize() >= 8);
        QVERIFY2(check.family().startsWith(QStringLiteral("DejaVu Sans")),
                 qPrintable(check.family()));
        QCOMPARE(check.pixelSize(), 11);
    }

    // Every caption, fixed or sizing itself, draws a line with descenders and accented capitals
    // whole inside its box: as many rows of ink as the same text drawn without any box.
    void everyCaptionDrawsAWholeLine() {
        Fixture f;
        f.b.pnlClass->show();
        // Every caption in turn gets the sample text and is shown, including those in the ranking
        // panel made visible above.
        for (BoardLabel* l : f.w.findChildren<BoardLabel*>()) {
            l->setText(inkSample());
            l->show();
            // White over the panel's fuchsia: the green channel is the ink's coverage.
            const QImage img = l->grab().toImage().convertToFormat(QImage::Format_RGB32);
            int first = -1, last = -1;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (qGreen(img.pixel(x, y)) > kInkThreshold) {
                        if (first < 0)
                            first = y;
                        last = y;
                        break;
                    }
            // The reference is the ink of the same font and text with no box; only the number of
            // rows must agree, not their positions.
            const InkRows whole = inkRows(l->font(), inkSample());
            QVERIFY2(first >= 0 && last - first == whole.last - whole.first,
                     qPrintable(QStringLiteral("%1: rows %2 to %3 of %4, the whole line has %5")
                                    .arg(l->objectName())
                                    .arg(first)
                                    .arg(last)
                                    .arg(l->height())
                                    .arg(whole.last - whole.first + 1)));
        }
    }

    void photosAreCentredAndNeverEnlarged_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QRect>("drawn");
        // A 185 square into 42 by 40 is shrunk to 40 by 40, leaving (42-40)/2 = 1 spare column on
        // the left.
        QTest::newRow("lamp") << QSize(185, 185) << QSize(42, 40) << QRect(1, 0, 40, 40);
        QTest::newRow("red light") << QSize(364, 364) << QSize(42, 40) << QRect(1, 0, 40, 40);
        // 480*117/640 = 87.75 gives a height of 87, and (105-87)/2 = 9 gives the top.
        QTest::newRow("wide photo") << QSize(640, 480) << QSize(117, 105) << QRect(0, 9, 117, 87);
        // 300*105/600 = 52.5 gives a width of 52, and (115-52)/2 = 31.5 gives a left of 31.
        QTest::newRow("tall photo") << QSize(300, 600) << QSize(115, 105) << QRect(31, 0, 52, 105);
        // Smaller than the box, so it keeps its size; the offsets are 67 and 64 halved with the
        // remainder dropped.
        QTest::newRow("small photo") << QSize(50, 41) << QSize(117, 105) << QRect(33, 32, 50, 41);
        QTest::newRow("odd remainder") << QSize(10, 10) << QSize(115, 105) << QRect(52, 47, 10, 10);
        // An empty picture yields a null rect.
        QTest::newRow("empty") << QSize(0, 0) << QSize(117, 105) << QRect();
    }
    void photosAreCentredAndNeverEnlarged() {
        QFETCH(QSize, picture);
        QFETCH(QSize, box);
        QFETCH(QRect, drawn);
        QCOMPARE(BoardImage::fitCentred(picture, box), drawn);
    }

    // A picture uncovered in several pieces at once is redrawn piece by piece, each from its own
    // part of the picture, also when the picture sits off the element's corner.
    void pictureUncoveredInPiecesIsWhole() {
        QWidget window;
        window.setFixedSize(140, 120);
        BoardImage image(&window, ImageMode::CentreShrink);
        image.setGeometry(10, 10, 117, 105);
        const QImage picture = gradient(QSize(50, 41));
        // The 50 by 41 picture is smaller than the 117 by 105 element, so it stays at native size,
        // offset by (33, 32) from the element.
        image.setPicture(picture);
        QList<QWidget*> covers;
        // The picture covers 43..92 by 42..82 on the window; all three covers overlap it, and the
        // second reaches below it.
        for (const QRect& r : {QRect(45, 44, 12, 9), QRect(70, 60, 20, 30), QRect(50, 75, 8, 6)}) {
            auto* cover = new QWidget(&window);
            cover->setAutoFillBackground(true);
            cover->setPalette(QPalette(Qt::black));
            cover->setGeometry(r);
            covers << cover;
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        RegionWatch watch;
        // Installed after the first exposure, so the watch sees only the repaints caused by
        // uncovering.
        image.installEventFilter(&watch);
        for (QWidget* cover : covers)
            cover->hide();
        // Delivers the pending repaints before the backing store is read.
        QCoreApplication::processEvents();
        QVERIFY(watch.mostRects > 1);
        const QRect drawn = image.drawnRect().translated(image.pos());
        QCOMPARE(drawn, QRect(43, 42, 50, 41));
        // Read from the backing store, so each repainted piece must have come from the matching
        // part of the gradient.
        QCOMPARE(onScreen(window).copy(drawn), picture);
    }

    // Under a scaling painter (a fractional screen scale, or the overlay rendering at another
    // size) the picture still covers every pixel of a region of several rectangles.
    void pictureCoversARegionUnderAScale() {
        BoardImage image(nullptr, ImageMode::NativeCropped);
        image.resize(40, 30);
        QImage red(40, 30, QImage::Format_RGB32);
        red.fill(Qt::red);
        image.setPicture(red);
        QWidget solid;
        solid.resize(40, 30);
        solid.setAutoFillBackground(true);
        solid.setPalette(QPalette(Qt::blue));
        // Four rectangles of unequal size, some touching edge to edge.
        const QRegion region = QRegion(0, 1, 40, 1) + QRegion(0, 2, 20, 1) + QRegion(0, 5, 33, 3) +
                               QRegion(3, 8, 7, 5);
        auto rendered = [&](QWidget& w) {
            // 50 by 38 holds 40 by 30 logical pixels at ratio 1.25, with 37.5 rounded up.
            QImage out(50, 38, QImage::Format_ARGB32_Premultiplied);
            out.setDevicePixelRatio(1.25);
            out.fill(Qt::transparent);
            // Both widgets render the same region, so the solid widget's opaque pixels mark
            // exactly what the region covers at this scale.
            w.render(&out, QPoint(), region, {});
            return out;
        };
        const QImage ours = rendered(image), clip = rendered(solid);
        int painted = 0;
        for (int y = 0; y < clip.height(); ++y)
            for (int x = 0; x < clip.width(); ++x)
                if (qAlpha(clip.pixel(x, y)) != 0) {
                    ++painted;
                    // Every covered pixel must be fully red, with no transparent or blended pixels
                    // along the rectangle edges.
                    QCOMPARE(ours.pixel(x, y), qRgb(255, 0, 0));
                }
        // Guards against a render that painted nothing, which would pass the loop without checking
        // anything.
        QVERIFY(painted > 0);
    }

    // A picture that hides what lies below it stops doing so when it gains transparency, leaves
    // part of its element, or goes: the panel shows again there.
    void panelShowsWhereAPictureNoLongerCovers_data() {
        QTest::addColumn<int>("change");
        QTest::addColumn<QPoint>("uncovered");
        // Transparent everywhere except the pixel (30, 20), so (5, 5) must show green.
        QTest::newRow("picture with transparency") << 0 << QPoint(5, 5);
        // The element becomes 55 by 45 while its picture stays 40 by 30, so (45, 35) lies inside
        // the element but outside the picture.
        QTest::newRow("element grown past its picture") << 1 << QPoint(45, 35);
        QTest::newRow("picture cleared") << 2 << QPoint(20, 15);
    }
    void panelShowsWhereAPictureNoLongerCovers() {
        QFETCH(int, change);
        QFETCH(QPoint, uncovered);
        QWidget window;
        window.setFixedSize(60, 50);
        window.setAutoFillBackground(true);
        window.setPalette(QPalette(Qt::green));
        BoardImage image(&window, ImageMode::NativeCropped);
        image.setGeometry(0, 0, 40, 30);
        QImage red(40, 30, QImage::Format_RGB32);
        red.fill(Qt::red);
        image.setPicture(red);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Before any change, the picture hides the green panel.
        QCOMPARE(onScreen(window).pixel(20, 15), qRgb(255, 0, 0));
        if (change == 0) {
            QImage holed(40, 30, QImage::Format_ARGB32);
            holed.fill(Qt::transparent);
            holed.setPixel(30, 20, qRgba(255, 0, 0, 255));
            image.setPicture(holed);
        } else if (change == 1) {
            image.resize(55, 45);
        } else {
            image.clearPicture();
        }
        QCoreApplication::processEvents();
        QCOMPARE(onScreen(window).pixel(uncovered), qRgb(0, 255, 0));
    }

    void clicks_data() {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("rankingView");
        QTest::addColumn<bool>("hidesCheckBox");
        // Clicks on the bare board hide the check box; clicks on an element, or anywhere in the
        // ranking view, leave it.
        QTest::newRow("background") << QPoint(300, 400) << false << true;
        QTest::newRow("background under the strip") << QPoint(1000, 500) << false << true;
        QTest::newRow("pilot caption") << QPoint(100, 20) << false << false;
        QTest::newRow("photo") << QPoint(450, 60) << false << false;
        QTest::newRow("lamp spot") << QPoint(558, 33) << false << false;
        QTest::newRow("clock") << QPoint(660, 54) << false << false;
        QTest::newRow("permanent cover") << QPoint(100, 150) << false << false;
        QTest::newRow("ranking view") << QPoint(300, 300) << true << false;
        QTest::newRow("band under the ranking view") << QPoint(300, 550) << true << false;
    }
    void clicks() {
        QFETCH(QPoint, at);
        QFETCH(bool, rankingView);
        QFETCH(bool, hidesCheckBox);
        Fixture f;
        if (rankingView) {
            f.b.pnlTempos->hide();
            f.b.pnlClass->show();
        }
        clickAt(f.w, at);
        // The single click and the following double click must each leave the check box in the
        // row's expected state.
        QCOMPARE(f.b.ckCameraPos->isHidden(), hidesCheckBox);
        clickAt(f.w, at, true);
        QCOMPARE(f.b.ckCameraPos->isHidden(), hidesCheckBox);
        // Hiding the check box shrinks the frame to 550 high; otherwise the client area keeps its
        // 631.
        if (hidesCheckBox)
            QCOMPARE(f.w.frameGeometry().height(), 550);
        else
            QCOMPARE(f.w.height(), 631);
    }

    void doubleClickShrinksTheWindowOnce() {
        Fixture f;
        f.b.ckCameraPos->setChecked(true);
        const QPoint topLeft = f.w.frameGeometry().topLeft();
        const int width = f.w.frameGeometry().width();
        clickAt(f.w, QPoint(300, 400), true);
        // The second double click comes with the check box already hidden and must not shrink the
        // window again.
        clickAt(f.w, QPoint(300, 400), true);
        QCOMPARE(f.w.frameGeometry().height(), 550);
        QCOMPARE(f.w.frameGeometry().topLeft(), topLeft);
        QCOMPARE(f.w.frameGeometry().width(), width);
        // The hidden check box keeps steering the lanes.
        QVERIFY(f.b.ckCameraPos->isHidden());
        QCOMPARE(f.w.sideFor(Lane::A), Side::Right);
    }

    void cameraPositionMapsLanesToSides() {
        Fixture f;
        // Unchecked, lane A is on the left; checking the box swaps both lanes.
        QCOMPARE(f.w.sideFor(Lane::A), Side::Left);
        QCOMPARE(f.w.sideFor(Lane::B), Side::Right);
        f.b.ckCameraPos->setChecked(true);
        QCOMPARE(f.w.sideFor(Lane::A), Side::Right);
        QCOMPARE(f.w.sideFor(Lane::B), Side::Left);
    }

    void designStateAndEmptyStoredValues() {
        Fixture f;
        // Captions start with their design-time placeholder text.
        QCOMPARE(f.b.lblPilotoA->text(), QStringLiteral("NOME"));
        QCOMPARE(f.b.lblCategB->text(), QStringLiteral("CATEG |  BAT"));
        QCOMPARE(f.b.lblVeiculoA->text(), QStringLiteral("# CARRO + OFICINA"));
        QCOMPARE(f.b.lbl100A->text(), QStringLiteral("00.000"));
        QVERIFY(f.b.pnlTempos->isVisible());
        QVERIFY(f.b.pnlClass->isHidden());
        QVERIFY(f.b.pnlEscondeA->isHidden() && f.b.pnlEscondeB->isHidden());
        QVERIFY(!f.b.ckCameraPos->isChecked());
        QVERIFY(f.w.laneState.numPilotoA.isEmpty() && f.w.laneState.reacaoB.isEmpty());
        QVERIFY(f.w.flagMostraTempo.isEmpty() && f.w.servidorOk.isEmpty());
        // Three timers run from the start, while tmrResult waits with an interval of 100.
        QVERIFY(f.w.TimerErro.enabled() && f.w.tmrIntervalo.enabled() && f.w.tmrHora.enabled());
        QVERIFY(!f.w.tmrResult.enabled());
        QCOMPARE(f.w.tmrResult.interval(), 100);
    }
};

QTEST_MAIN(TestBoard)
#include "test_board_layout.moc"
