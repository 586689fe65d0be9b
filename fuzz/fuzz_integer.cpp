// The controller's pilot code conversion on arbitrary text: it either gives a number that
// prints back to the same digits, or fails with its own error, never anything else.
#include "core/Errors.h"
#include "data/IntegerText.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const qint32 value = korva::toInteger32(text);
        QString digits = text.trimmed();
        if (digits.startsWith(QLatin1Char('+')))
            digits.remove(0, 1);
        bool ok = false;
        if (digits.toLongLong(&ok) != value || !ok)
            std::abort();
    } catch (const korva::Error&) {
    }
    return 0;
}
