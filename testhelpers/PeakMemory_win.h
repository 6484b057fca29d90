// The process's peak working set and a clock, for the probes that the
// benchmarks read.
#pragma once

#include <windows.h>

// Through the status function of kernel32, bound at run time, as older
// systems keep it in PSAPI.dll only. 0 when it cannot be had.
inline unsigned long long PeakMemory() {
  struct Counters {
    DWORD cb;
    DWORD PageFaultCount;
    SIZE_T PeakWorkingSetSize, WorkingSetSize, QuotaPeakPagedPoolUsage, QuotaPagedPoolUsage,
        QuotaPeakNonPagedPoolUsage, QuotaNonPagedPoolUsage, PagefileUsage, PeakPagefileUsage;
  } c{};
  c.cb = sizeof c;
  using Fn = BOOL(WINAPI*)(HANDLE, Counters*, DWORD);
  Fn fn = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "K32GetProcessMemoryInfo")));
  if (!fn || !fn(GetCurrentProcess(), &c, sizeof c)) return 0;
  return c.PeakWorkingSetSize;
}

// Seconds on the performance counter.
inline double Seconds() {
  LARGE_INTEGER now, freq;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&freq);
  return static_cast<double>(now.QuadPart) / static_cast<double>(freq.QuadPart);
}
