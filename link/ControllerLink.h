#pragma once

#include <QByteArray>
#include <functional>

namespace korva {

class Clock;
class ClientSocket;
class HiddenLog;
class MessageReader;
class Timer;
class UdpClient;
struct Settings;

// The link to the timing controller: discovery (Ping), the retry tick, and the controller
// socket's notifications. One timer keeps it alive: it runs while there is no connection,
// every tick rediscovers and reconnects, a connection stops it and a lost or failed one starts
// it again. Discovery blocks the GUI thread while it waits for answers.
class ControllerLink {
public:
    struct Parts {
        const Settings& settings;
        ClientSocket& S_Cliente;
        UdpClient& UDPClient;
        QByteArray& servidorOk;
        HiddenLog& mLog;
        HiddenLog& Memo1;
        Timer& TimerErro;
        Timer& tmrResult;
        // Re-points the database at the local server and opens the event's data; run at every
        // answered discovery (the board side fills it in).
        std::function<void()> AbreDadosEvento;
        MessageReader& reader;
        const Clock* const& clock;
    };

    explicit ControllerLink(Parts parts);

    void Ping();
    void TimerErroTimer();
    void S_ClienteConnect();
    void S_ClienteDisconnect();
    void S_ClienteError();
    void S_ClienteRead();

private:
    Parts m_p;
};

} // namespace korva
