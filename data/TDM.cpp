#include "data/TDM.h"

namespace korva {

TDM::TDM(const Settings& settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings) {
    setObjectName(QStringLiteral("DM"));
}

} // namespace korva
