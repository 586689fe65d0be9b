/*
 * Decodes controller bytes with a configured code page. The constructor checks once whether the
 * page is known and whether it maps printable ASCII to itself. decode then uses Latin-1 for
 * unknown pages and for texts of printable ASCII only; any other text gets a fresh stateless
 * decoder.
 */
#include "core/TextCodec.h"

namespace korva {

namespace {
bool printableAscii(QByteArrayView bytes) {
    for (const char c : bytes)
        if (c < 0x20 || c > 0x7E)
            return false;
    return true;
}
} // namespace

TextCodec::TextCodec(const QByteArray& codePage)
    : m_codePage(codePage) {
    m_valid = QStringDecoder(codePage.constData()).isValid();
    if (m_valid) {
        QByteArray printable;
        for (char c = 0x20; c <= 0x7E; ++c)
            printable += c;
        QStringDecoder decoder(m_codePage.constData(), QStringConverter::Flag::Stateless);
        // Decodes 0x20 to 0x7E and compares the result with the same bytes read as Latin-1.
        m_asciiCompatible = QString(decoder.decode(printable)) == QString::fromLatin1(printable);
    }
}

QString TextCodec::decode(QByteArrayView bytes) const {
    if (!m_valid || (m_asciiCompatible && printableAscii(bytes)))
        return QString::fromLatin1(bytes);
    // A fresh decoder per text: no state may leak from one message into the next.
    QStringDecoder decoder(m_codePage.constData(), QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

} // namespace korva
