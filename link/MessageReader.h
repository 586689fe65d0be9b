#pragma once

#include "link/SeparaTexto.h"

#include <QByteArray>
#include <functional>

namespace korva {

class HiddenLog;
class TextCodec;

// The body of the controller socket's read notification: cuts a batch at "@" into messages
// and each message at ":" into key and value. Before every message it lets waiting events run,
// brings the race board back, stops the carousel and restarts the idle countdown; every message
// with a key and a value logs the whole batch to Memo1 and goes to TrataMensagem. A failing
// message goes to the exception sink (mLog) and the batch goes on with the next message.
//
// A read that runs nested inside another (through the waiting events) appends its messages to
// the batch under way, which handles them after its own, in the order they were sent, each
// exactly once; the nested read itself returns at once.
class MessageReader {
public:
    struct Parts {
        // Before every message: the race board shown, the carousel stopped and the idle
        // countdown restarted (the board side fills it in).
        std::function<void()> preamble;
        HiddenLog& Memo1;
        PieceList& ListBox1;
        PieceList& ListBox2;
        const TextCodec& codec;
        std::function<void(const QByteArray& key, const QByteArray& value)> TrataMensagem;
    };

    explicit MessageReader(Parts parts);

    void S_ClienteRead(const QByteArray& bytes);

private:
    void handle(const PieceList::Piece& message);

    Parts m_p;
    bool m_walking = false; // a batch is under way: a read joins it
};

} // namespace korva
