#include "link/MessageReader.h"

#include "core/ExceptionGuard.h"
#include "core/HiddenLog.h"
#include "core/TextCodec.h"

#include <QCoreApplication>

namespace korva {

MessageReader::MessageReader(Parts parts)
    : m_p(std::move(parts)) {}

void MessageReader::S_ClienteRead(const QByteArray& bytes) {
    // A read that arrives while a batch is walked (through the waiting events let run before
    // each message) joins that batch: its messages follow the older ones in the order the
    // controller sent them.
    const bool joining = m_walking;
    // The batch is listed and walked in place: neither copies a message, so a 10 MB read
    // costs its own buffer and little more.
    if (!joining)
        m_p.ListBox1.clear();
    m_p.ListBox1.append(bytes, '@');
    if (joining)
        return;

    // Whatever way the walk ends, the next read starts a batch of its own.
    m_walking = true;
    const struct Done {
        bool& walking;
        ~Done() { walking = false; }
    } done{m_walking};

    // The list grows while it is walked when a read joins.
    for (qsizetype i = 0; i < m_p.ListBox1.size(); ++i)
        handle(m_p.ListBox1.piece(i));
}

void MessageReader::handle(const PieceList::Piece& message) {
    QCoreApplication::processEvents();
    m_p.preamble();

    m_p.ListBox2.clear();
    m_p.ListBox2.append(message.text, message.from, message.size, ':');
    if (m_p.ListBox2.size() < 2)
        return;
    // Key and value are copied: the board keeps some values after the batch is gone.
    const QByteArray key = m_p.ListBox2.at(0).toByteArray();
    const QByteArray value = m_p.ListBox2.at(1).toByteArray();
    // The read's own bytes: every log line of this batch shares the one buffer.
    m_p.Memo1.append(message.text, m_p.codec);
    // A message that fails is logged and the batch goes on: one bad value must not take the
    // lamps, times and next pair that follow it.
    try {
        m_p.TrataMensagem(key, value);
    } catch (...) {
        handleCurrentException(nullptr);
    }
}

} // namespace korva
