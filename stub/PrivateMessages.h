// The private window messages through which other processes reach a running
// agent's main window, and the codes of the notifications the main window
// posts to a registered monitor window. Portable: plain numbers.
#pragma once

// wParam: ticks until the agent stops (stored in StopCountdown).
constexpr unsigned wm_ShutDown = 1123;
// wParam: the monitor window, lParam: the message id for its notifications.
constexpr unsigned wm_LocalMsg = 1124;
// wParam: a control command, lParam: its value; the result is the command's.
constexpr unsigned wm_AgentMsg = 1125;

// Notification codes (wParam of the monitor's message).
constexpr int MonitorLoopEnded = 43;     // lParam 0: the main loop is over
constexpr int MonitorWindowHandle = 50;  // lParam: the main window
constexpr int MonitorAgentMessage = 51;  // lParam: wm_AgentMsg
