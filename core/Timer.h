#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

namespace korva {

// A periodic timer with the semantics every owner relies on:
// - enabling a running timer changes nothing: its countdown goes on;
// - disabling and enabling again starts a full new period;
// - setting the interval it already has changes nothing; a new interval restarts a running
//   timer with a full period of the new length;
// - ticks never pile up: a timer that fell due several times while the thread was busy ticks
//   once;
// - the tick handler runs through the exception guard, so a failing handler is logged and the
//   timer keeps whatever state the handler left it in.
class Timer : public QObject {
    Q_OBJECT
public:
    Timer(const QString& name, int intervalMs, bool enabled, QObject* parent = nullptr);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    void start() { setEnabled(true); }
    void stop() { setEnabled(false); }

    int interval() const { return m_interval; }
    void setInterval(int intervalMs);

    // The tick handler (OnTimer).
    void setHandler(std::function<void()> handler) { m_handler = std::move(handler); }

    // While held, a tick that falls due is remembered instead of run; release() runs it then,
    // once, unless the timer was stopped or restarted meanwhile.
    void hold() { m_held = true; }
    void release();
    bool held() const { return m_held; }

    // Whether the underlying countdown is running (for tests).
    bool isCounting() const { return m_timer.isActive(); }
    int remainingMs() const { return m_timer.remainingTime(); }

private:
    void restart();
    void tick();

    QTimer m_timer;
    int m_interval;
    bool m_enabled;
    std::function<void()> m_handler;
    bool m_held = false;
    bool m_due = false;
};

} // namespace korva
