/*
 * Keeps the process-wide stop flag in one atomic, set, cleared and read without locks.
 */
#include "common/StopRequest.h"

#include <atomic>

namespace {
std::atomic<bool> g_stopRequested{false};
}

void RequestStop() { g_stopRequested = true; }
void ClearStopRequest() { g_stopRequested = false; }
bool StopRequested() { return g_stopRequested; }
