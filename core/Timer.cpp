/*
 * Wraps a QTimer around one rule: restart is the only place that clears a deferred tick and starts
 * or stops the countdown. The setters return early on unchanged values, so a running countdown
 * goes on, and tick either defers itself while the timer is held or runs the handler through the
 * exception guard.
 */
#include "core/Timer.h"

#include "core/ExceptionGuard.h"

namespace korva {

Timer::Timer(const QString& name, int intervalMs, bool enabled, QObject* parent)
    : QObject(parent)
    , m_interval(intervalMs)
    , m_enabled(enabled) {
    setObjectName(name);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Timer::tick);
    restart();
}

void Timer::restart() {
    // Clearing this is why release() runs nothing after a stop or restart.
    m_due = false;
    // An interval of zero or less never ticks, as on the original platform.
    if (m_enabled && m_interval > 0)
        m_timer.start(m_interval);
    else
        m_timer.stop();
}

void Timer::setEnabled(bool enabled) {
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    restart();
}

void Timer::setInterval(int intervalMs) {
    if (intervalMs == m_interval)
        return;
    m_interval = intervalMs;
    restart();
}

void Timer::release() {
    // The hold is cleared first, so the tick below runs the handler instead of deferring again.
    m_held = false;
    if (!m_due)
        return;
    m_due = false;
    tick();
}

void Timer::tick() {
    if (m_held) {
        // Several ticks while held set the same flag, so release() runs one.
        m_due = true;
        return;
    }
    if (!m_handler)
        return;
    runGuarded(this, m_handler);
}

} // namespace korva
