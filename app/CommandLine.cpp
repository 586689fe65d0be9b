/*
 * Turns the argument list into one CommandLine: parse walks the arguments after the program name,
 * stops at the first --version, --help or bad argument, and lets Qt's own options and flags
 * through so QApplication can take them later. --check and --network are only noted during the
 * walk and combined at the end, so their order does not matter. versionText and helpText build the
 * texts printed for the Version, Help and Error modes.
 */
#include "app/CommandLine.h"

#include "app/Version.h"

#include <QSet>

namespace korva {

namespace {
// Options that QGuiApplication and QApplication take themselves, with and without a value.
const QSet<QString>& qtOptionsWithValue() {
    // Each of these takes a value, either as the next argument or after '=', in the one- or
    // two-dash form.
    static const QSet<QString> options{"-platform",
                                       "-platformpluginpath",
                                       "-platformtheme",
                                       "-plugin",
                                       "-qwindowgeometry",
                                       "-qwindowicon",
                                       "-qwindowtitle",
                                       "-display",
                                       "-geometry",
                                       "-style",
                                       "-stylesheet",
                                       "-session",
                                       "-name",
                                       "-title",
                                       "-visual",
                                       "-fn",
                                       "-font",
                                       "-bg",
                                       "-background",
                                       "-fg",
                                       "-foreground",
                                       "-btn",
                                       "-button",
                                       "-ncols",
                                       "-cmap",
                                       "-im",
                                       "-inputstyle"};
    return options;
}
// Qt flags without a value: accepted and skipped.
const QSet<QString>& qtFlags() {
    static const QSet<QString> options{"-reverse", "-widgetcount",   "-nograb",     "-dograb",
                                       "-sync",    "-qmljsdebugger", "-testability"};
    return options;
}
} // namespace

CommandLine CommandLine::parse(const QStringList& arguments) {
    CommandLine c;
    bool check = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        // Qt also takes its options with two dashes and in the "-option=value" form.
        const QString single = a.startsWith(QLatin1String("--")) ? a.mid(1) : a;
        // For "--platform=xcb", single is "-platform=xcb" and name "-platform"; for "-display",
        // both are "-display".
        const QString name = single.section(QLatin1Char('='), 0, 0);
        // Version and help win as soon as they are met: "--help --bogus" gives Help, but "--bogus
        // --help" gives Error, since the unknown argument returns first.
        if (a == QLatin1String("--version") || a == QLatin1String("-v")) {
            c.mode = Mode::Version;
            return c;
        }
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            c.mode = Mode::Help;
            return c;
        }
        // Compared with the argument as given, so "-check" or "--check=1" falls through to the
        // unknown-argument error.
        if (a == QLatin1String("--check")) {
            check = true;
        } else if (a == QLatin1String("--network")) {
            c.network = true;
        } else if (qtOptionsWithValue().contains(name)) {
            // Without '=' the value is the next argument; ++i consumes it so it is never parsed as
            // an option. "-display :1" skips ":1"; a trailing "-display" runs past the end and is
            // an error.
            if (!single.contains(QLatin1Char('=')) && ++i >= arguments.size()) {
                c.mode = Mode::Error;
                c.error = QStringLiteral("option %1 needs a value").arg(a);
                return c;
            }
        } else if (!qtFlags().contains(name)) {
            c.mode = Mode::Error;
            c.error = QStringLiteral("unknown argument: %1").arg(a);
            return c;
        }
    }
    // Checked only after the walk, so "--network --check" is accepted, while "--network" alone is
    // not.
    if (c.network && !check) {
        c.mode = Mode::Error;
        c.error = QStringLiteral("--network goes with --check");
        return c;
    }
    c.mode = check ? Mode::Check : Mode::Run;
    return c;
}

QString versionText() {
    return QStringLiteral("korva-lumeca %1\n").arg(QLatin1String(kVersion));
}

QString helpText(const QString& settingsPath, const QString& photoFolder,
                 const QString& logFolder) {
    // The three strings go to one multi-argument arg(), so a path that itself contains "%2" is not
    // substituted again; an empty log folder is replaced by a hint.
    return QStringLiteral(
               "Usage: korva-lumeca [--check [--network]] [Qt options]\n"
               "\n"
               "KORVA - Lumeca, the television display of a two-lane drag-racing timing\n"
               "installation. Started without arguments it finds the timing controller,\n"
               "shows the race board and runs until its window is closed.\n"
               "\n"
               "Options:\n"
               "  --check            check the installation: settings, photo folder, fonts,\n"
               "                     display and database; one line per check, exit 0 only\n"
               "                     when all pass\n"
               "  --check --network  also send one discovery probe and say who answered\n"
               "  --version          print the name and version\n"
               "  --help             print this text\n"
               "  Qt's own options (-platform NAME, -display NAME, ...) are passed on.\n"
               "\n"
               "Files:\n"
               "  settings  %1\n"
               "            (or the file named by KORVA_LUMECA_CONFIG)\n"
               "  photos    %2\n"
               "  logs      %3\n"
               "The database password may come from KORVA_LUMECA_DB_PASSWORD instead of the\n"
               "settings file. See the operator's guide for every setting.\n")
        .arg(settingsPath, photoFolder,
             logFolder.isEmpty() ? QStringLiteral("(none: set [logs] folder in the settings)")
                                 : logFolder);
}

} // namespace korva
