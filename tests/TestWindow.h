#pragma once

// A display window for tests and benchmarks: its exception sink installed, and its retry and
// idle timers stopped so that only what the caller drives happens.

#include "board/TfrmPrincipal.h"
#include "data/TDM.h"

#include <memory>

namespace korva::test {

struct QuietWindow {
    Settings settings;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TfrmPrincipal> w;

    explicit QuietWindow(Settings s)
        : settings(std::move(s)) {
        dm = std::make_unique<TDM>(settings);
        w = std::make_unique<TfrmPrincipal>(*dm, settings);
        w->installExceptionSink();
        w->TimerErro.stop();
        w->tmrIntervalo.stop();
    }
};

} // namespace korva::test
