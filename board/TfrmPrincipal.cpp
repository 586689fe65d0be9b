#include "board/TfrmPrincipal.h"

#include "board/Artwork.h"
#include "board/PhotoFiles.h"
#include "core/ExceptionGuard.h"
#include "data/TDM.h"

#include <QLocale>
#include <QScreen>
#include <QTimer>

namespace korva {

TfrmPrincipal::TfrmPrincipal(TDM& dm, const Settings& settings, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , DM(dm)
    , mLog(QStringLiteral("mLog"), settings.logMaxLines, settings.logFolder)
    , Memo1(QStringLiteral("Memo1"), settings.logMaxLines, settings.logFolder)
    , qryDadosPilotoA(dm.Zconet, QStringLiteral("qryDadosPilotoA"), TDM::pilotSql(),
                      TDM::pilotFields())
    , qryDadosPilotoB(dm.Zconet, QStringLiteral("qryDadosPilotoB"), TDM::pilotSql(),
                      TDM::pilotFields())
    , TimerErro(QStringLiteral("TimerErro"), settings.retryMs, true, this)
    , tmrIntervalo(QStringLiteral("tmrIntervalo"), settings.idleMs, true, this)
    , tmrResult(QStringLiteral("tmrResult"), settings.carouselEmptyMs, false, this)
    , tmrHora(QStringLiteral("tmrHora"), settings.clockMs, true, this)
    , S_Cliente(settings.controllerInitialHost, settings.controllerPort, this)
    , m_codec(settings.controllerEncoding)
    , m_race({board, laneState, flagMostraTempo, qryDadosPilotoA, qryDadosPilotoB, tmrIntervalo,
              mLog, m_codec, settings.photoFolder})
    , m_carousel({board, laneState, dm, tmrResult, settings})
    , m_reader(
          {[this] { preamble(); }, Memo1, ListBox1, ListBox2, m_codec,
           [this](const QByteArray& key, const QByteArray& value) { TrataMensagem(key, value); }})
    , m_link({settings, S_Cliente, UDPClient, servidorOk, mLog, Memo1, TimerErro, tmrResult,
              [&dm] { dm.AbreDadosEvento(); }, m_reader, m_clock}) {
    setObjectName(QStringLiteral("frmPrincipal"));
    setWindowTitle(QStringLiteral("KORVA - Lumeca"));
    setFixedSize(kClientWidth, kClientHeight);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colours::fuchsia);
    setPalette(pal);
    setAutoFillBackground(true);

    buildBoard(this, board);

    board.imgFundo->onClick = [this] { imgFundoClick(); };
    board.imgFundo->onDoubleClick = [this] { imgFundoDblClick(); };
    tmrHora.setHandler([this] { tmrHoraTimer(); });
    TimerErro.setHandler([this] { TimerErroTimer(); });
    tmrIntervalo.setHandler([this] { tmrIntervaloTimer(); });
    tmrResult.setHandler([this] { tmrResultTimer(); });
    S_Cliente.setObjectName(QStringLiteral("S_Cliente"));
    S_Cliente.setConnectTimeout(settings.connectTimeoutMs);
    S_Cliente.onConnect = [this] { m_link.S_ClienteConnect(); };
    S_Cliente.onDisconnect = [this] { m_link.S_ClienteDisconnect(); };
    S_Cliente.onError = [this](ClientSocket::ErrorEvent, int&) { m_link.S_ClienteError(); };
    S_Cliente.onRead = [this] { m_link.S_ClienteRead(); };

    QStringList problems = settings.problems;
    if (const QString photos = photoFolderProblem(settings.photoFolder); !photos.isEmpty())
        problems << photos;
    if (!m_codec.isValid())
        problems << QStringLiteral("Setting controller/encoding: unknown code page '%1'; "
                                   "showing the controller's text as Latin-1")
                        .arg(QString::fromLatin1(settings.controllerEncoding));
    for (const QString& problem : std::as_const(problems)) {
        qWarning("KORVA - Lumeca: %s", qUtf8Printable(problem));
        mLog.append(problem);
    }
}

TfrmPrincipal::~TfrmPrincipal() {
    if (m_ownsExceptionHandler)
        removeExceptionHandler();
}

void TfrmPrincipal::installExceptionSink() {
    installExceptionHandler(
        [this](QObject* sender, const QString& message) { ManipulaExcecoes(sender, message); });
    m_ownsExceptionHandler = true;
}

void TfrmPrincipal::FormCreate() {
    installExceptionSink();
    // A failing step ends start-up there; the window is shown all the same.
    runGuarded(this, [this] {
        Ping();
        board.pnlTempos->show();
        tmrIntervalo.stop();
        board.pnlEscondeA->hide();
        board.pnlEscondeB->hide();
        limpadados();
    });
}

void TfrmPrincipal::preamble() {
    board.pnlClass->hide();
    board.pnlTempos->show();
    tmrResult.stop();
    tmrIntervalo.stop();
    tmrIntervalo.start();
}

void TfrmPrincipal::Ping() {
    m_link.Ping();
}

void TfrmPrincipal::TimerErroTimer() {
    m_link.TimerErroTimer();
}

void TfrmPrincipal::S_ClienteRead(const QByteArray& batch) {
    runGuarded(this, [&] { m_reader.S_ClienteRead(batch); });
}

void TfrmPrincipal::TrataMensagem(const QByteArray& key, const QByteArray& value) {
    m_race.TrataMensagem(key, value);
}

void TfrmPrincipal::limpadados() {
    m_race.limpadados();
}

void TfrmPrincipal::ManipulaExcecoes(QObject*, const QString& message) {
    mLog.append(message);
}

void TfrmPrincipal::tmrHoraTimer() {
    // Date and time are two readings, the date first, as the board has always done: a tick on
    // the stroke of midnight may pair the old date with the new time.
    const QDate date = m_clock->currentDate();
    const QTime time = m_clock->currentTime();
    board.lblHora->setText(textoRelogio(date, time, separatorsOf(QLocale())));
}

void TfrmPrincipal::imgFundoClick() {
    board.ckCameraPos->hide();
}

void TfrmPrincipal::imgFundoDblClick() {
    // Outer height 550 (frame and title bar included), keeping left, top and width.
    const int frame = frameGeometry().height() - height();
    setFixedHeight(qMax(0, kShrunkOuterHeight - frame));
    board.ckCameraPos->hide();
}

Side TfrmPrincipal::sideFor(Lane lane) const {
    return sideOf(lane, board.ckCameraPos->isChecked());
}

QPoint TfrmPrincipal::centredTopLeft(const QRect& available, const QSize& frame) {
    return {available.x() + (available.width() - frame.width()) / 2,
            available.y() + (available.height() - frame.height()) / 2};
}

void TfrmPrincipal::centre() {
    if (const QScreen* s = screen())
        move(centredTopLeft(s->availableGeometry(), frameGeometry().size()));
}

void TfrmPrincipal::showCentred() {
    // Ticks that fell due while start-up blocked the thread wait until the board has been
    // painted: the first of them may run a discovery that blocks again for seconds, and the
    // viewer must not see an unpainted window meanwhile.
    for (Timer* t : {&tmrHora, &TimerErro, &tmrIntervalo, &tmrResult})
        t->hold();
    m_awaitingFirstPaint = true;
    centre();
    show();
    board.ckCameraPos->setFocus(Qt::OtherFocusReason);
    // A window that is never exposed (minimised at once, say) must not stop the link for good.
    QTimer::singleShot(kFirstPaintWaitMs, this, &TfrmPrincipal::releaseTimers);
}

void TfrmPrincipal::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (m_awaitingFirstPaint) {
        m_awaitingFirstPaint = false;
        qInfo("KORVA - Lumeca: board painted");
        // Queued: runs once this paint has been flushed to the screen.
        QMetaObject::invokeMethod(this, &TfrmPrincipal::releaseTimers, Qt::QueuedConnection);
    }
}

void TfrmPrincipal::releaseTimers() {
    m_awaitingFirstPaint = false;
    // The window manager adds its frame only once the window is shown.
    if (frameGeometry().size() != size())
        centre();
    // The clock first, so that it reads the time before a discovery blocks the thread.
    for (Timer* t : {&tmrHora, &TimerErro, &tmrIntervalo, &tmrResult})
        t->release();
}

void TfrmPrincipal::tmrIntervaloTimer() {
    m_carousel.tmrIntervaloTimer();
}

void TfrmPrincipal::tmrResultTimer() {
    m_carousel.tmrResultTimer();
}

void TfrmPrincipal::limpadadosClass() {
    m_carousel.limpadadosClass();
}

} // namespace korva
