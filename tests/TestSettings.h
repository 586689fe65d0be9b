#pragma once

// Settings for tests: everything the program could send goes to this machine. A test window's
// retry timer may tick, and its discovery must never reach the track's broadcast address.

#include "core/Settings.h"

#include <QCoreApplication>
#include <QDir>

namespace korva::test {

// A port on loopback where nothing listens (the discard port, unused on test machines).
inline constexpr quint16 kNobodyPort = 9;

inline Settings loopbackSettings() {
    Settings s;
    s.controllerInitialHost = QStringLiteral("127.0.0.1");
    s.controllerHost = QStringLiteral("127.0.0.1");
    s.controllerPort = kNobodyPort;
    s.discoveryAddress = QStringLiteral("127.0.0.1");
    s.discoveryPort = kNobodyPort;
    s.discoveryWaitMs = 50;
    s.discoveryMaxMs = 2000;
    s.databaseHost = QStringLiteral("127.0.0.1");
    s.databasePort = kNobodyPort;
    s.photoFolder = QDir::temp().filePath(
        QStringLiteral("korva-test-photos-%1").arg(QCoreApplication::applicationPid()));
    return s;
}

} // namespace korva::test
