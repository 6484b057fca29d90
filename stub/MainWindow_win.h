// The hidden main window and its message loop. The window's class is
// registered under MainWindowClass (the single-instance key); timer 1 ticks
// every second: the launcher's first tick runs the setup run, an agent's
// every tick is a step of its update cycle.
#pragma once

// The program entry is the system's WinMain; this one lives in its own
// namespace because windows.h declares that name as a C function.
namespace MainWindow {

// Registers the class, creates the hidden window and runs the message loop
// until the run posts the quit message or the window is destroyed.
void WinMain();

}  // namespace MainWindow
