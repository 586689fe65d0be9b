#pragma once

#include <QString>
#include <functional>

class QObject;

namespace korva {

// The application-wide exception sink. Every handler entry point (timer tick, socket
// notification, click, the creation handler) runs through runGuarded(), so no exception ever
// crosses Qt's event loop. Until a handler is installed an exception is passed on to the
// caller, which at that point is start-up itself: the program then ends with an error report.
using ExceptionHandler = std::function<void(QObject* sender, const QString& message)>;

void installExceptionHandler(ExceptionHandler handler);
void removeExceptionHandler();
bool exceptionHandlerInstalled();

// Must be called from inside a catch block: hands the exception being handled to the
// installed handler, or rethrows it when none is installed.
void handleCurrentException(QObject* sender);

// The message text of the exception being handled (inside a catch block).
QString currentExceptionMessage();

template <typename F> void runGuarded(QObject* sender, F&& body) {
    try {
        body();
    } catch (...) {
        handleCurrentException(sender);
    }
}

} // namespace korva
