#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <functional>

namespace korva {

struct Board;
class HiddenLog;
class TextCodec;
class Timer;

// The body of the controller socket's read notification: cuts a batch at "@" into messages
// and each message at ":" into key and value. Before every message it lets waiting events run,
// brings the race board back, stops the carousel and restarts the idle countdown; every message
// with a key and a value logs the whole batch to Memo1 and goes to TrataMensagem. A failing
// message goes to the exception sink (mLog) and the batch goes on with the next message.
//
// Each call walks its own copy of its messages: a read that runs nested inside another (through
// the waiting events) handles its own batch once and neither cuts short nor re-walks the outer.
class MessageReader {
public:
    struct Parts {
        const Board& board; // pnlClass and pnlTempos
        Timer& tmrResult;
        Timer& tmrIntervalo;
        HiddenLog& Memo1;
        QByteArrayList& ListBox1;
        QByteArrayList& ListBox2;
        const TextCodec& codec;
        std::function<void(const QByteArray& key, const QByteArray& value)> TrataMensagem;
    };

    explicit MessageReader(Parts parts);

    void S_ClienteRead(const QByteArray& batch);

private:
    Parts m_p;
};

} // namespace korva
