// The photo file name taken from the database: whatever it holds, the name used is a single
// path component inside the photo folder, or the name is refused.
#include "core/Errors.h"
#include "board/PhotoFiles.h"

#include <QDir>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString stored = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const QString name = korva::photoFileName(stored);
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
            name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
            name.contains(QChar(0)))
            std::abort();
        const QString folder = QStringLiteral("/korva/fotopilotos");
        if (QDir::cleanPath(folder + QLatin1Char('/') + name).section(QLatin1Char('/'), 0, -2) !=
            folder)
            std::abort();
    } catch (const korva::Error&) {
    }
    return 0;
}
