#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace korva {

// Deployment settings. The defaults are the system's fixed values, so with no settings file
// the program behaves exactly as designed. A deployment may override any key in an ini file:
// the one named by KORVA_LUMECA_CONFIG, else korva-lumeca.ini beside the executable.
struct Settings {
    QString controllerInitialHost = QStringLiteral("192.168.0.211");
    QString controllerHost = QStringLiteral("192.168.0.214");
    quint16 controllerPort = 3333;
    QByteArray controllerEncoding = "windows-1252";

    QString discoveryAddress = QStringLiteral("255.255.255.255");
    quint16 discoveryPort = 3334;
    int discoveryWaitMs = 5000;
    // Longest time one discovery keeps collecting answers, however often they come.
    int discoveryMaxMs = 15000;
    // Longest time one connection attempt may take before it fails as timed out.
    int connectTimeoutMs = 20000;

    QString databaseHost = QStringLiteral("127.0.0.1");
    quint16 databasePort = 0; // 0: the client library's default
    QString databaseUser = QStringLiteral("korva");
    QString databasePassword; // no built-in value; never logged or shown; the environment
                              // variable KORVA_LUMECA_DB_PASSWORD overrides the file

    QString photoFolder; // empty until resolved: "fotopilotos" beside the executable

    int retryMs = 3000;
    int idleMs = 60000;
    int carouselMs = 5000;
    int carouselEmptyMs = 100;
    int clockMs = 1000;

    // Cap of each hidden log. Lines past it drop the oldest; the files in logFolder keep all.
    int logMaxLines = 10000;
    QString logFolder;

    // How long a second copy's warning box waits for OK before it closes by itself; 0 waits
    // for the operator. Lets tests and unattended set-ups run a second copy.
    int warningCloseMs = 0;

    // "ADDRESS:PORT" where the streaming overlay listens; empty: no overlay.
    QString overlayListen;

    // Problems found while reading the file (bad values fall back to the default). Never holds
    // a secret's value.
    QStringList problems;

    // Whether the executable is the installed one (in the package's bin folder): then the
    // settings, photos and logs live in the user's XDG folders, not beside it.
    static bool installed(const QString& executableDir);
    // The file named by KORVA_LUMECA_CONFIG, else korva-lumeca.ini beside the executable
    // ($XDG_CONFIG_HOME/korva-lumeca/ when installed).
    static QString configPath(const QString& executableDir);
    // "fotopilotos" beside the executable ($XDG_DATA_HOME/korva-lumeca/ when installed).
    static QString defaultPhotoFolder(const QString& executableDir);
    // None beside the executable (in memory only); $XDG_STATE_HOME/korva-lumeca/logs when
    // installed.
    static QString defaultLogFolder(const QString& executableDir);
    static Settings fromFile(const QString& path, const QString& executableDir);
    static Settings load(const QString& executableDir);
};

// The known key nearest to a misspelt one (edit distance, without regard to case).
QString nearestKey(const QString& key, const QStringList& known);

} // namespace korva
