#pragma once

#include "board/BoardLayout.h"
#include "board/LaneState.h"
#include "board/RaceBoard.h"
#include "board/RankingCarousel.h"
#include "core/Clock.h"
#include "core/HiddenLog.h"
#include "core/Settings.h"
#include "core/TextCodec.h"
#include "core/Timer.h"
#include "data/Query.h"
#include "link/ClientSocket.h"
#include "link/ControllerLink.h"
#include "link/MessageReader.h"
#include "link/UdpClient.h"

#include <QWidget>
#include <memory>

namespace korva {

class TDM;

// The main window and the program's composition root: it owns the board's elements, the lane
// state, the hidden logs and the timers, and wires the handlers of each concern to them. All
// run-time state of the program lives here.
class TfrmPrincipal : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 1320;
    static constexpr int kClientHeight = 631;
    static constexpr int kShrunkOuterHeight = 550;
    // Longest wait for the first paint before held timer ticks run all the same.
    static constexpr int kFirstPaintWaitMs = 2000;

    TfrmPrincipal(TDM& dm, const Settings& settings, QWidget* parent = nullptr);
    ~TfrmPrincipal() override;

    // Creation handler: installs the exception sink, then runs the start-up steps.
    void FormCreate();
    // Its first step alone, for tests that drive the board without start-up.
    void installExceptionSink();

    // The application's exception handler: the message, unchanged, as a new line of mLog.
    void ManipulaExcecoes(QObject* sender, const QString& message);

    // Discovery, the retry tick and the controller socket's notifications.
    void Ping();
    void TimerErroTimer();
    // The read notification's work on one batch of received bytes (the socket hands its bytes
    // here; tests hand batches directly).
    void S_ClienteRead(const QByteArray& batch);
    // Before every message: the race board shown, the carousel stopped, the idle countdown
    // restarted.
    void preamble();
    void TrataMensagem(const QByteArray& key, const QByteArray& value);
    void limpadados();

    // The ranking carousel: the idle switch, its tick and the ranking view reset.
    void tmrIntervaloTimer();
    void tmrResultTimer();
    void limpadadosClass();

    void tmrHoraTimer();
    void imgFundoClick();
    void imgFundoDblClick();

    // Which side shows the lane now, from the camera-position check box.
    Side sideFor(Lane lane) const;

    // Centres the window on its screen, frame and title bar included, shows it with the
    // camera-position check box focused, and holds the timers until the board is on screen.
    void showCentred();

    // Where a window frame of the given size is centred on the available area.
    static QPoint centredTopLeft(const QRect& available, const QSize& frame);

    // Replaces the clock the board reads (tests). The window does not own it.
    void setClock(const Clock* clock) { m_clock = clock ? clock : &m_systemClock; }

    TDM& DM;

    Board board;
    LaneState laneState;
    QByteArray flagMostraTempo; // "S", "N" or empty
    QByteArray servidorOk;      // "S", "N" or empty

    HiddenLog mLog;
    HiddenLog Memo1;
    PieceList ListBox1; // messages of the batch under way
    PieceList ListBox2; // parts of the message under way

    // The vehicle and pilot rows the controller last asked for, per lane (photos and names).
    Query qryDadosPilotoA;
    Query qryDadosPilotoB;

    Timer TimerErro;
    Timer tmrIntervalo;
    Timer tmrResult;
    Timer tmrHora;

    UdpClient UDPClient;
    ClientSocket S_Cliente;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void centre();
    void releaseTimers();

    Clock m_systemClock;
    const Clock* m_clock = &m_systemClock;
    TextCodec m_codec;
    RaceBoard m_race;
    RankingCarousel m_carousel;
    MessageReader m_reader;
    ControllerLink m_link;
    bool m_ownsExceptionHandler = false;
    bool m_awaitingFirstPaint = false;
};

} // namespace korva
