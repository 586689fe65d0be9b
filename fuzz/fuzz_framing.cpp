// Arbitrary bytes as one read of the controller socket: framing and every message through
// TrataMensagem on a real board (offscreen). Nothing may crash, and the logs stay bounded.
#include "../tests/TestSettings.h"
#include "board/TfrmPrincipal.h"
#include "data/TDM.h"

#include <QApplication>
#include <cstdint>
#include <cstdlib>

namespace {
korva::Settings fuzzSettings() {
    korva::Settings s = korva::test::loopbackSettings();
    s.logMaxLines = 200;
    return s;
}

struct Board {
    korva::Settings settings = fuzzSettings();
    korva::TDM dm{settings};
    korva::TfrmPrincipal w{dm, settings};
    Board() {
        w.installExceptionSink();
        w.TimerErro.stop();
        w.tmrHora.stop();
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_framing";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    static Board* board = new Board;
    (void)app;
    board->w.S_ClienteRead(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (board->w.Memo1.count() > 200 || board->w.mLog.count() > 200)
        std::abort();
    return 0;
}
