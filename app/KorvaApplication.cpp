#include "app/KorvaApplication.h"

#include "core/ExceptionGuard.h"

namespace korva {

KorvaApplication::KorvaApplication(int& argc, char** argv)
    : QApplication(argc, argv) {}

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
