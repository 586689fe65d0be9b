/*
 * Keeps the one installed exception handler in a function-local static and hands the exception
 * being handled to it. Without a handler, handleCurrentException rethrows. The message comes from
 * Error's own text, a standard exception's what(), or a fixed fallback.
 */
#include "core/ExceptionGuard.h"

#include "core/Errors.h"

#include <QtGlobal>

namespace korva {

namespace {
ExceptionHandler& handlerSlot() {
    static ExceptionHandler handler;
    return handler;
}
} // namespace

void installExceptionHandler(ExceptionHandler handler) {
    handlerSlot() = std::move(handler);
}

void removeExceptionHandler() {
    handlerSlot() = nullptr;
}

bool exceptionHandlerInstalled() {
    return bool(handlerSlot());
}

QString currentExceptionMessage() {
    try {
        // Rethrowing the active exception lets the catch clauses below match its type; outside a
        // catch block, throw without an operand terminates the program.
        throw;
    } catch (const Error& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}

void handleCurrentException(QObject* sender) {
    ExceptionHandler& handler = handlerSlot();
    if (!handler)
        throw;
    const QString message = currentExceptionMessage();
    try {
        handler(sender, message);
    } catch (...) {
        // The sink itself must never take the program down; the last resort is stderr.
        qWarning("KORVA - Lumeca: exception while logging an exception: %s",
                 qUtf8Printable(message));
    }
}

} // namespace korva
