#include "link/MessageReader.h"

#include "app/ExceptionGuard.h"
#include "app/HiddenLog.h"
#include "app/TextCodec.h"
#include "app/Timer.h"
#include "board/BoardLayout.h"
#include "link/SeparaTexto.h"

#include <QCoreApplication>

namespace korva {

MessageReader::MessageReader(Parts parts)
    : m_p(std::move(parts)) {}

void MessageReader::S_ClienteRead(const QByteArray& batch) {
    // The previous batch's messages go first: two huge batches are never held at once.
    m_p.ListBox1.clear();
    QByteArrayList messages;
    SeparaTexto(batch, "@", messages);
    m_p.ListBox1 = messages;

    // Decoded once: every log line of this batch shares the one buffer.
    QString batchText;
    bool decoded = false;

    for (const QByteArray& message : std::as_const(messages)) {
        QCoreApplication::processEvents();
        m_p.board.pnlClass->hide();
        m_p.board.pnlTempos->show();
        m_p.tmrResult.stop();
        m_p.tmrIntervalo.stop();
        m_p.tmrIntervalo.start();

        QByteArrayList parts;
        SeparaTexto(message, ":", parts);
        m_p.ListBox2 = parts;
        if (parts.size() < 2)
            continue;
        if (!decoded) {
            batchText = m_p.codec.decode(batch);
            decoded = true;
        }
        m_p.Memo1.append(batchText);
        // A message that fails is logged and the batch goes on: one bad value must not take
        // the lamps, times and next pair that follow it.
        try {
            m_p.TrataMensagem(parts.at(0), parts.at(1));
        } catch (...) {
            handleCurrentException(nullptr);
        }
    }
}

} // namespace korva
