#pragma once

#include "core/Settings.h"

#include <QList>
#include <QString>

namespace korva {

// korva-lumeca --check: is everything in place on the track PC? One line per check, each
// "ok" or what is wrong and how to fix it. Never prints the database password.
class Preflight {
public:
    struct Line {
        bool ok;
        QString text;
    };

    // platform: the Qt platform the display would run on (empty: the default, X11).
    Preflight(const Settings& settings, const QString& settingsPath, const QString& platform);

    // Needs a QGuiApplication (any platform) for the font check.
    QList<Line> run(bool network) const;
    static QString format(const QList<Line>& lines);

    // What keeps the program from opening its display on the platform (empty: the default,
    // X11) and X display named; empty when it opens.
    static QString displayProblem(const QString& platform, const QByteArray& display);

private:
    Line settingsFile() const;
    Line photoFolder() const;
    Line fonts() const;
    Line display() const;
    QList<Line> database() const;
    Line discovery() const;
    Line overlay() const;

    const Settings& m_settings;
    QString m_settingsPath;
    QString m_platform;
};

} // namespace korva
