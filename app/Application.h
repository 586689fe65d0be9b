#pragma once

namespace korva {

inline constexpr const char* kApplicationTitle = "KORVA - Lumeca";

// The program: start-up, the single-instance check, the main window's life. Returns the exit
// code when the main window has been closed.
int runApplication(int argc, char** argv);

} // namespace korva
