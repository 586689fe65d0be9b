#include "link/ControllerLink.h"

#include "core/Clock.h"
#include "core/ExceptionGuard.h"
#include "core/HiddenLog.h"
#include "core/Settings.h"
#include "core/Timer.h"
#include "link/ClientSocket.h"
#include "link/MessageReader.h"
#include "link/UdpClient.h"

#include <QElapsedTimer>
#include <QLocale>

namespace korva {

ControllerLink::ControllerLink(Parts parts)
    : m_p(std::move(parts)) {}

void ControllerLink::Ping() {
    const Settings& s = m_p.settings;
    m_p.servidorOk = "N";
    m_p.mLog.append(longTimeText(m_p.clock->currentTime(), QLocale()) + QStringLiteral(": Ping"));
    m_p.UDPClient.setReceiveTimeout(s.discoveryWaitMs);
    m_p.UDPClient.broadcast(s.discoveryAddress, s.discoveryPort, "PING");

    // Every answer starts a new wait; the total is capped so that a chatty network cannot
    // hold the display frozen.
    QElapsedTimer collecting;
    collecting.start();
    for (;;) {
        const qint64 left = s.discoveryMaxMs - collecting.elapsed();
        const bool capped = left < s.discoveryWaitMs;
        const QByteArray answer =
            left > 0 ? m_p.UDPClient.receive(int(capped ? left : s.discoveryWaitMs)) : QByteArray();
        if (!answer.isEmpty()) {
            m_p.servidorOk = "S";
            continue;
        }
        if (capped && m_p.servidorOk == "S")
            m_p.mLog.append(
                QStringLiteral("Discovery stopped after %1 ms of answers").arg(s.discoveryMaxMs));
        break;
    }

    if (m_p.servidorOk == "S") {
        m_p.S_Cliente.setHost(s.controllerHost);
        m_p.AbreDadosEvento();
    } else {
        m_p.mLog.append(QStringLiteral("SEM SERVIDOR"));
        m_p.TimerErro.start();
    }
}

void ControllerLink::TimerErroTimer() {
    m_p.TimerErro.stop();
    m_p.tmrResult.stop();
    m_p.Memo1.append(QStringLiteral("TimerErro"));
    // A failing discovery (the database not up yet, a probe that cannot go out, a refused host
    // change) is logged, and the tick still tries to connect: the cycle never stops for good,
    // and the race board works while the database is down.
    try {
        Ping();
    } catch (...) {
        handleCurrentException(&m_p.TimerErro);
    }
    m_p.S_Cliente.setActive(true);
}

void ControllerLink::S_ClienteConnect() {
    m_p.S_Cliente.send("Lumeca:Conectado");
    m_p.TimerErro.stop();
}

void ControllerLink::S_ClienteDisconnect() {
    m_p.TimerErro.start();
    m_p.S_Cliente.send("PainelTV:Desconectou");
}

void ControllerLink::S_ClienteError() {
    m_p.Memo1.append(QStringLiteral("S Erro"));
    m_p.TimerErro.start();
}

void ControllerLink::S_ClienteRead() {
    m_p.reader.S_ClienteRead(m_p.S_Cliente.readAll());
}

} // namespace korva
