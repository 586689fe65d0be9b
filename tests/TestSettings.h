#pragma once

// Settings for tests: everything the program could send goes to this machine. A test window's
// retry timer may tick, and its discovery must never reach the track's broadcast address.

#include "core/Settings.h"

#include <QDir>
#include <QTemporaryDir>

namespace korva::test {

// A port on loopback where nothing listens (the discard port, unused on test machines).
inline constexpr quint16 kNobodyPort = 9;

// A board reset creates the photo folder even with no photo to write: each test process gets
// one of its own, removed when the process ends.
inline QString testPhotoFolder() {
    static const QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("korva-test-XXXXXX")));
    return dir.filePath(QStringLiteral("fotopilotos"));
}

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
    s.photoFolder = testPhotoFolder();
    return s;
}

} // namespace korva::test
