#include "board/PhotoFiles.h"

#include "app/Errors.h"
#include "board/Metafile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>

namespace korva {

namespace {
constexpr int kMaxPhotoMegabytes = 64;
}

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

QString writePhoto(const QString& folder, const QString& storedName, const QByteArray& bytes) {
    // Joined by hand: QDir::filePath would take a name starting with ':' for a Qt resource.
    const QString path = folder + QLatin1Char('/') + photoFileName(storedName);
    // Written to a temporary file and renamed over the old one, so that a failure half-way
    // never leaves a truncated photo behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
    return path;
}

QImage loadPicture(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("emf") || ext == QLatin1String("wmf")) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()));
        const QByteArray bytes = f.readAll();
        try {
            return ext == QLatin1String("emf") ? renderEmf(bytes) : renderWmf(bytes);
        } catch (const Error& e) {
            throw Error(QStringLiteral("\"%1\": %2").arg(path, e.message()));
        }
    }
    QByteArray format;
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        format = "jpeg";
    else if (ext == QLatin1String("bmp"))
        format = "bmp";
    else if (ext == QLatin1String("ico"))
        format = "ico";
    else
        throw Error(
            QStringLiteral("Unknown picture file extension (.%1) in \"%2\"").arg(ext, path));
    QImageReader reader(path, format);
    // A photo is drawn at most 117 x 105: a picture that would need more than this to decode
    // is refused instead of taking the display's memory (decompression bombs included).
    reader.setAllocationLimit(kMaxPhotoMegabytes);
    // The extension alone decides: content of another kind is an error, not a guess.
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        throw Error(QStringLiteral("\"%1\" is not a valid %2 picture: %3")
                        .arg(path, QString::fromLatin1(format.toUpper()), reader.errorString()));
    return image;
}

} // namespace korva
