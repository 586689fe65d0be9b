#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class QWidget;

namespace korva {

// Keeps one copy of the program per user desktop. Copies recognise each other by the
// application title: the first copy holds a lock file named after it in the user's runtime
// folder (released by the system when the process ends, however it ends) and listens on a
// local socket of the same name, through which a second copy asks it to come forward.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // runtimeDir empty: the user's runtime folder (XDG_RUNTIME_DIR).
    explicit SingleInstance(const QString& title, const QString& runtimeDir = {},
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock. True for the first copy; false when another copy holds it, is in the
    // middle of the same check, or the lock cannot be taken at all.
    bool acquire();

    // First copy: the window to bring forward when a second copy asks.
    void setWindow(QWidget* window) { m_window = window; }

    // Second copy: asks the first copy to bring its window forward. False when it cannot be
    // reached.
    bool bringFirstForward(int timeoutMs = 3000);

    // Restores a minimised window, otherwise raises it and gives it the focus.
    static void bringForward(QWidget* window);

    QString lockPath() const;
    QString serverPath() const;

private:
    void onNewConnection();

    QString m_title;
    QString m_dir;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
    QPointer<QWidget> m_window;
};

} // namespace korva
