#include "link/MessageReader.h"

#include "core/ExceptionGuard.h"
#include "core/HiddenLog.h"
#include "core/TextCodec.h"
#include "link/SeparaTexto.h"

#include <QCoreApplication>

namespace korva {

MessageReader::MessageReader(Parts parts)
    : m_p(std::move(parts)) {}

void MessageReader::S_ClienteRead(const QByteArray& bytes) {
    // A read that arrives while a batch is walked (through the waiting events let run before
    // each message) joins that batch: its messages follow the older ones in the order the
    // controller sent them.
    const bool joining = !m_batches.empty();
    // The previous batch's messages go first: two huge batches are never held at once.
    if (!joining)
        m_p.ListBox1.clear();
    QByteArrayList messages;
    SeparaTexto(bytes, "@", messages);
    if (joining)
        m_p.ListBox1 += messages;
    else
        m_p.ListBox1 = messages;
    m_batches.push_back(Batch{bytes, std::move(messages), QString(), false});
    if (joining)
        return;

    // Whatever way the walk ends, the next read starts a batch of its own.
    struct Done {
        std::deque<Batch>& batches;
        ~Done() { batches.clear(); }
    } done{m_batches};

    while (!m_batches.empty()) {
        // A reference into the deque stays valid while reads are appended behind it.
        Batch& batch = m_batches.front();
        for (qsizetype i = 0; i < batch.messages.size(); ++i)
            handle(batch, batch.messages.at(i));
        m_batches.pop_front();
    }
}

void MessageReader::handle(Batch& batch, const QByteArray& message) {
    QCoreApplication::processEvents();
    m_p.preamble();

    QByteArrayList parts;
    SeparaTexto(message, ":", parts);
    m_p.ListBox2 = parts;
    if (parts.size() < 2)
        return;
    // Decoded once: every log line of this batch shares the one buffer.
    if (!batch.decoded) {
        batch.text = m_p.codec.decode(batch.bytes);
        batch.decoded = true;
    }
    m_p.Memo1.append(batch.text);
    // A message that fails is logged and the batch goes on: one bad value must not take the
    // lamps, times and next pair that follow it.
    try {
        m_p.TrataMensagem(parts.at(0), parts.at(1));
    } catch (...) {
        handleCurrentException(nullptr);
    }
}

} // namespace korva
