#pragma once

#include "app/Settings.h"

#include <QObject>

namespace korva {

// The data module: the event database's connection and its fixed queries. Created once at
// start-up with everything closed; nothing connects until the event's data is opened.
class TDM : public QObject {
    Q_OBJECT
public:
    explicit TDM(const Settings& settings, QObject* parent = nullptr);

private:
    const Settings& m_settings;
};

} // namespace korva
