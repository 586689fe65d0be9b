#pragma once

#include <QString>
#include <QStringList>

namespace korva {

// The display's command line. Started without arguments it runs the board; the options are
// for the person installing it. Qt's own options (-platform, -display, ...) pass through.
struct CommandLine {
    enum class Mode { Run, Version, Help, Check, Error };
    Mode mode = Mode::Run;
    bool network = false; // --check --network: also one discovery probe
    QString error;        // for Mode::Error: what was wrong

    static CommandLine parse(const QStringList& arguments);
};

QString versionText();
// Every option, and where the settings, photos and logs live.
QString helpText(const QString& settingsPath, const QString& photoFolder, const QString& logFolder);

} // namespace korva
