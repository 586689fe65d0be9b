#include "board/PhotoFiles.h"

#include "board/BoardImage.h"
#include "board/Metafile.h"
#include "core/Errors.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace korva {

namespace {

// Formats that cannot decode to a smaller size are decoded whole first; this bounds what that
// may take.
constexpr int kMaxPhotoMegabytes = 64;
// No camera makes a picture near these; a header that declares more is hostile or broken.
constexpr int kMaxDeclaredSide = 30000;
constexpr qint64 kMaxDeclaredPixels = 250'000'000;

// Whether a JPEG's entropy-coded data reaches its end-of-image marker. The decoder pads a
// truncated file with grey and only warns; a phone may append other data (a motion photo's
// video) after the marker, so the marker is looked for by walking the segments, not at the
// file's end.
bool jpegComplete(const QByteArray& bytes) {
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return false;
    qsizetype i = 2;
    bool inScan = false;
    while (i + 1 < n) {
        if (d[i] != 0xFF) {
            if (!inScan)
                return false;
            const void* next = std::memchr(d + i, 0xFF, size_t(n - i));
            if (!next)
                return false;
            i = static_cast<const uchar*>(next) - d;
            continue;
        }
        const uchar marker = d[i + 1];
        if (marker == 0xD9)
            return true;
        // Fill bytes, stuffed zeros and restart markers belong to the scan.
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        if (i + 3 >= n)
            return false;
        const int length = (d[i + 2] << 8) | d[i + 3];
        if (length < 2)
            return false;
        i += 2 + length;
        inScan = marker == 0xDA;
    }
    return false;
}

} // namespace

QString photoFileName(const QString& stored) {
    const qsizetype cut =
        std::max(stored.lastIndexOf(QLatin1Char('/')), stored.lastIndexOf(QLatin1Char('\\')));
    QString name = stored.mid(cut + 1);
    // A drive prefix without a separator, as in "C:foto.jpg".
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter())
        name = name.mid(2);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QChar(0)))
        throw Error(QStringLiteral("'%1' is not a usable photo file name").arg(stored));
    return name;
}

QString photoFolderProblem(const QString& folder) {
    const QFileInfo info(folder);
    if (!info.exists()) {
        const QFileInfo parent(info.absolutePath());
        if (parent.isDir() && parent.isWritable())
            return {};
        return QStringLiteral("Photo folder %1 does not exist and cannot be made; make it with: "
                              "mkdir -p '%1'")
            .arg(folder);
    }
    QTemporaryFile probe(folder + QStringLiteral("/.check-XXXXXX"));
    if (!info.isDir() || !probe.open())
        return QStringLiteral("Photo folder %1 cannot be written; give the display's account "
                              "write access (chmod u+w '%1') or set [board] photo_folder")
            .arg(folder);
    return {};
}

QString writePhoto(const QString& folder, const QString& storedName, const QByteArray& bytes) {
    // Joined by hand: QDir::filePath would take a name starting with ':' for a Qt resource.
    const QString path = folder + QLatin1Char('/') + photoFileName(storedName);
    // Written to a temporary file and renamed over the old one, so that a failure half-way
    // never leaves a truncated photo behind. Not flushed to the disk: the file is written
    // again at every reset, and waiting for the disk would cost a frame.
    QTemporaryFile file(folder + QStringLiteral("/.photo-XXXXXX"));
    // A temporary file is private to its owner; a photo is an ordinary file.
    if (!file.open() ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                             QFileDevice::ReadGroup | QFileDevice::ReadOther) ||
        file.write(bytes) != bytes.size() || !file.flush() ||
        std::rename(QFile::encodeName(file.fileName()).constData(),
                    QFile::encodeName(path).constData()) != 0)
        throw Error(QStringLiteral("Cannot create file \"%1\". %2")
                        .arg(path, file.error() != QFileDevice::NoError
                                       ? file.errorString()
                                       : QString::fromLocal8Bit(std::strerror(errno))));
    file.setAutoRemove(false);
    return path;
}

namespace {
QByteArray readWhole(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()));
    return f.readAll();
}
} // namespace

QImage loadPicture(const QString& path, QSize box) {
    return decodePicture(readWhole(path), path, box);
}

namespace {
// The decoder for a file name's extension: "jpeg", "bmp", "ico", "emf" or "wmf". Throws Error
// for any other extension.
QByteArray pictureFormat(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    QByteArray format;
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        format = "jpeg";
    else if (ext == QLatin1String("bmp"))
        format = "bmp";
    else if (ext == QLatin1String("ico"))
        format = "ico";
    else if (ext != QLatin1String("emf") && ext != QLatin1String("wmf"))
        throw Error(
            QStringLiteral("Unknown picture file extension (.%1) in \"%2\"").arg(ext, path));
    return format.isEmpty() ? ext.toLatin1() : format;
}
} // namespace

QImage decodePicture(const QByteArray& bytes, const QString& path, QSize box) {
    const QByteArray format = pictureFormat(path);
    if (format == "emf" || format == "wmf") {
        try {
            return format == "emf" ? renderEmf(bytes, box) : renderWmf(bytes, box);
        } catch (const Error& e) {
            throw Error(QStringLiteral("\"%1\": %2").arg(path, e.message()));
        }
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // The extension alone decides: content of another kind is an error, not a guess.
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);
    const QSize declared = reader.size();
    if (declared.width() > kMaxDeclaredSide || declared.height() > kMaxDeclaredSide ||
        qint64(declared.width()) * declared.height() > kMaxDeclaredPixels)
        throw Error(QStringLiteral("\"%1\" declares %2 x %3 pixels, more than any camera makes; "
                                   "not shown")
                        .arg(path)
                        .arg(declared.width())
                        .arg(declared.height()));
    if (declared.isValid() && box.isValid()) {
        // Decoded straight to the size the box shows, so that neither time nor memory depends
        // on the camera. The size is the file's own, before a turn from its orientation tag.
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        const QSize upright = turned ? declared.transposed() : declared;
        QSize shown = BoardImage::fitCentred(upright, box).size();
        if (!shown.isEmpty() && shown != upright)
            reader.setScaledSize(turned ? shown.transposed() : shown);
    }
    // What a decoder may allocate at once (a format that cannot decode scaled decodes whole).
    reader.setAllocationLimit(kMaxPhotoMegabytes);
    QImage image = reader.read();
    if (image.isNull())
        throw Error(QStringLiteral("\"%1\" is not a valid %2 picture: %3")
                        .arg(path, QString::fromLatin1(format.toUpper()), reader.errorString()));
    if (format == "jpeg" && !jpegComplete(bytes))
        throw Error(QStringLiteral("\"%1\" is a truncated JPEG picture; not shown").arg(path));
    return image;
}

} // namespace korva
