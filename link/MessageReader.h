#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <functional>

namespace korva {

class HiddenLog;
class TextCodec;

// The body of the controller socket's read notification: cuts a batch at "@" into messages
// and each message at ":" into key and value. Before every message it lets waiting events run,
// brings the race board back, stops the carousel and restarts the idle countdown; every message
// with a key and a value logs the whole batch to Memo1 and goes to TrataMensagem. A failing
// message ends the rest of its batch (the exception leaves through S_ClienteRead).
//
// Each call walks its own copy of its messages: a read that runs nested inside another (through
// the waiting events) handles its own batch once and neither cuts short nor re-walks the outer.
class MessageReader {
public:
    struct Parts {
        // Before every message: the race board shown, the carousel stopped and the idle
        // countdown restarted (the board side fills it in).
        std::function<void()> preamble;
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
