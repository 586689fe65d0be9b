#include "app/Application.h"

#include "app/ExceptionGuard.h"
#include "app/KorvaApplication.h"
#include "app/Settings.h"
#include "app/SingleInstance.h"
#include "app/Timer.h"
#include "board/TfrmPrincipal.h"
#include "data/TDM.h"

#include <QMessageBox>
#include <QTimer>
#include <cstdio>

namespace korva {

namespace {

void showSecondCopyWarning(int closeAfterMs) {
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kApplicationTitle),
                    QStringLiteral("KORVA - Programa de TV"), QMessageBox::Ok);
    if (closeAfterMs > 0)
        QTimer::singleShot(closeAfterMs, &box, &QMessageBox::accept);
    box.exec();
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

    // 6. Show the window and run until it is closed.
    frmPrincipal.showCentred();
    qInfo("KORVA - Lumeca: window shown");
    return QApplication::exec();
}

} // namespace

int runApplication(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (...) {
        // Only start-up before the exception sink exists gets here.
        std::fprintf(stderr, "KORVA - Lumeca: %s\n", qUtf8Printable(currentExceptionMessage()));
        return 1;
    }
}

} // namespace korva
