// StopRequest: how the long waits inside the auto-update agent learn that the
// agent is to stop.
//
// The agent runs one thread; its waits (for the product's program to end, for
// a window to go away, the question asking the user to close the program)
// dispatch the thread's messages, so the agent's own window procedure runs
// inside them. When that procedure takes a stop request (the shut-down
// message, its window being destroyed) it calls RequestStop(); every wait
// looks at the flag between two steps and ends with "stopped". A WM_QUIT
// taken off the queue by a wait counts the same way (it is posted again for
// the outer loop). Callers with a reason of their own to stop pass a
// predicate in WaitLimits (common/Process.h).
//
// The flag is process-wide and stays set until ClearStopRequest().
#pragma once

void RequestStop();
void ClearStopRequest();
bool StopRequested();
