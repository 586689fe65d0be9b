#include "app/KorvaApplication.h"

#include "core/ExceptionGuard.h"

namespace korva {

namespace {
// Qt's own event dispatcher rather than GLib's: GLib writes its wake-up pipe for every posted
// event (each widget shown or hidden on the board), Qt's once per turn of the loop, and the
// program needs no GLib main loop. Read when the application is built; an operator's own
// QT_NO_GLIB wins.
int& withQtEventDispatcher(int& argc) {
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    return argc;
}
} // namespace

KorvaApplication::KorvaApplication(int& argc, char** argv)
    : QApplication(withQtEventDispatcher(argc), argv) {}

bool KorvaApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (exceptionHandlerInstalled())
            handleCurrentException(receiver);
        else
            qCritical("KORVA - Lumeca: %s", qUtf8Printable(currentExceptionMessage()));
        return false;
    }
}

} // namespace korva
