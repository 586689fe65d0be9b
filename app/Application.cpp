#include "app/Application.h"

#include "app/CommandLine.h"
#include "app/KorvaApplication.h"
#include "app/Preflight.h"
#include "app/SingleInstance.h"
#include "board/TfrmPrincipal.h"
#include "core/ExceptionGuard.h"
#include "core/Settings.h"
#include "core/Timer.h"
#include "data/TDM.h"
#include "overlay/OverlayServer.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace korva {

namespace {

void showSecondCopyWarning(int closeAfterMs) {
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kApplicationTitle),
                    QStringLiteral("KORVA - Programa de TV"), QMessageBox::Ok);
    if (closeAfterMs > 0)
        QTimer::singleShot(closeAfterMs, &box, &QMessageBox::accept);
    box.exec();
}

// The Qt platform the program would use: "-platform NAME" on the command line, else
// QT_QPA_PLATFORM, else the default (empty: X11 here).
QString platformOf(const QStringList& args) {
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if ((a == QLatin1String("-platform") || a == QLatin1String("--platform")) &&
            i + 1 < args.size())
            return args.at(i + 1);
        if (a.startsWith(QLatin1String("-platform=")) || a.startsWith(QLatin1String("--platform=")))
            return a.section(QLatin1Char('='), 1);
    }
    return qEnvironmentVariable("QT_QPA_PLATFORM");
}

QString displayArgument(const QStringList& args) {
    for (qsizetype i = 1; i + 1 < args.size(); ++i)
        if (args.at(i) == QLatin1String("-display") || args.at(i) == QLatin1String("--display"))
            return args.at(i + 1);
    return qEnvironmentVariable("DISPLAY");
}

// Qt ends the program with an abort when it cannot open its display; this says so in one line
// and exits instead. Checked before Qt tries.
bool displayOpens(const QStringList& args) {
    return Preflight::displayProblem(platformOf(args), displayArgument(args).toLocal8Bit())
        .isEmpty();
}

QString executableDir() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

int check(int argc, char** argv, bool network) {
    const QStringList args = [&] {
        QStringList a;
        for (int i = 0; i < argc; ++i)
            a << QString::fromLocal8Bit(argv[i]);
        return a;
    }();
    const QString platform = platformOf(args);
    // Fonts are looked up without opening a window; the display is checked on its own.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    const QString dir = executableDir();
    const Settings settings = Settings::load(dir);
    const QList<Preflight::Line> lines =
        Preflight(settings, Settings::configPath(dir), platform).run(network);
    std::fputs(qUtf8Printable(Preflight::format(lines)), stdout);
    return std::all_of(lines.cbegin(), lines.cend(), [](const Preflight::Line& l) { return l.ok; })
               ? 0
               : 1;
}

int run(int argc, char** argv) {
    // 1. The application and its title.
    KorvaApplication app(argc, argv);
    const QString title = QString::fromLatin1(kApplicationTitle);
    QApplication::setApplicationName(title);
    QApplication::setApplicationDisplayName(title);
    const Settings settings = Settings::load(QCoreApplication::applicationDirPath());

    // 2. The data module, everything closed.
    TDM dm(settings);

    // 3. The main window in its design state; its timers count from here.
    TfrmPrincipal frmPrincipal(dm, settings);

    // 4. One copy per user desktop.
    SingleInstance instance(title);
    const bool firstCopy = instance.acquire();
    if (firstCopy) {
        instance.setWindow(&frmPrincipal);
    } else {
        qInfo("KORVA - Lumeca: another copy is running; this one will not show its window");
        // A second copy stays quiet: no timer of its window ticks while the box waits, so it
        // never discovers, connects to or sends anything to the controller.
        for (Timer* timer : frmPrincipal.findChildren<Timer*>())
            timer->stop();
        showSecondCopyWarning(settings.warningCloseMs);
        if (!instance.bringFirstForward())
            qWarning("KORVA - Lumeca: the running copy could not be brought forward");
    }

    // 5. The creation handler: exception sink first, then the start-up steps.
    frmPrincipal.FormCreate();

    // A second copy has run its start-up and ends without ever showing its window.
    if (!firstCopy)
        return 0;

    // The streaming overlay, when set: a bad value is logged and the board runs on without it.
    std::unique_ptr<OverlayServer> overlay;
    if (!settings.overlayListen.isEmpty()) {
        overlay = std::make_unique<OverlayServer>(frmPrincipal, frmPrincipal.mLog);
        if (!overlay->start(settings.overlayListen))
            overlay.reset();
    }

    // 6. Show the window and run until it is closed.
    frmPrincipal.showCentred();
    qInfo("KORVA - Lumeca: window shown");
    return QApplication::exec();
}

} // namespace

int runApplication(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const CommandLine command = CommandLine::parse(args);
    auto help = [] {
        const QString dir = executableDir();
        const Settings s = Settings::load(dir);
        return helpText(Settings::configPath(dir), s.photoFolder, s.logFolder);
    };
    switch (command.mode) {
    case CommandLine::Mode::Version:
        std::fputs(qUtf8Printable(versionText()), stdout);
        return 0;
    case CommandLine::Mode::Help:
        std::fputs(qUtf8Printable(help()), stdout);
        return 0;
    case CommandLine::Mode::Error:
        std::fprintf(stderr, "korva-lumeca: %s\n\n%s", qUtf8Printable(command.error),
                     qUtf8Printable(help()));
        return 2;
    case CommandLine::Mode::Check:
        return check(argc, argv, command.network);
    case CommandLine::Mode::Run:
        break;
    }
    if (!displayOpens(args)) {
        std::fputs("korva-lumeca: cannot open a display: set DISPLAY or run under Xvfb\n", stderr);
        return 1;
    }
    try {
        return run(argc, argv);
    } catch (...) {
        // Only start-up before the exception sink exists gets here.
        std::fprintf(stderr, "KORVA - Lumeca: %s\n", qUtf8Printable(currentExceptionMessage()));
        return 1;
    }
}

} // namespace korva
