#include "core/TextCodec.h"

namespace korva {

TextCodec::TextCodec(const QByteArray& codePage)
    : m_codePage(codePage) {
    m_valid = QStringDecoder(codePage.constData()).isValid();
}

QString TextCodec::decode(QByteArrayView bytes) const {
    if (!m_valid)
        return QString::fromLatin1(bytes);
    // A fresh decoder per text: no state may leak from one message into the next.
    QStringDecoder decoder(m_codePage.constData(), QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

} // namespace korva
