// ServiceProbe: runs single service routines for the end-to-end tests and
// prints their results on standard output.
//
//   ServiceProbe deltree FOLDER [clear]   DeleteTree; prints "DeleteTree=TRUE|FALSE"
//   ServiceProbe selfdelete 0|1 [TEMP [TRIES]]
//                                         DeleteMySelf (1: remove the folder too),
//                                         TEMP/TMP set to TEMP first when given,
//                                         giving up after TRIES tries when given
//   ServiceProbe channel LEN...           one debug-channel line per LEN of that
//                                         many characters ("0123456789" repeated)
//   ServiceProbe channeltext TEXT         TEXT as one debug-channel line
//   ServiceProbe log MARKER MESSAGE...    EnableLog, SetLogMarker, one Log line
//                                         per MESSAGE; prints the log file path
//   ServiceProbe devmode                  prints "IsDeveloperMode=TRUE" or "=FALSE",
//                                         asked twice (the answer is kept)
//   ServiceProbe separators DATE TIME     sets the user's date and time
//                                         separators through the system's
//                                         locale functions; prints the old ones
//                                         as "DATE TIME"
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/Files.h"
#include "common/Utils.h"
#include "common/VelDebug.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string command = argv[1];
  if (command == "deltree" && argc >= 3) {
    const bool clear = argc >= 4 && std::string(argv[3]) == "clear";
    std::printf("DeleteTree=%s\n", BoolText(DeleteTree(argv[2], clear)).c_str());
    return 0;
  }
  if (command == "selfdelete" && argc >= 3) {
    if (argc >= 4) {
      SetEnvironmentVariableA("TEMP", argv[3]);
      SetEnvironmentVariableA("TMP", argv[3]);
    }
    const int tries = argc >= 5 ? std::atoi(argv[4]) : SelfDeleteTries;
    DeleteMySelf(std::string(argv[2]) == "1", tries);
    std::printf("batch=%s\n", SelfDeleteBatchPath().c_str());
    return 0;
  }
  if (command == "channel") {
    for (int i = 2; i < argc; ++i) {
      std::string line;
      for (int k = 0, n = std::atoi(argv[i]); k < n; ++k) line += static_cast<char>('0' + k % 10);
      DebugChannel() << line << std::endl;
    }
    return 0;
  }
  if (command == "devmode") {
    const bool first = IsDeveloperMode();
    // Read once: a later change of the variable does not count.
    _putenv(first ? "DVX=0" : "DVX=294");
    SetEnvironmentVariableA("DVX", first ? "0" : "294");
    const bool second = IsDeveloperMode();
    std::printf("IsDeveloperMode=%s\n", first == second ? BoolText(first).c_str() : "CHANGED");
    return 0;
  }
  if (command == "channeltext" && argc >= 3) {
    DebugChannel() << argv[2] << std::endl;
    return 0;
  }
  if (command == "log" && argc >= 3) {
    EnableLog(true);
    SetLogMarker(argv[2]);
    for (int i = 3; i < argc; ++i) Log(argv[i]);
    std::printf("%s\n", LogFilePath().c_str());
    return 0;
  }
  if (command == "separators" && argc >= 4) {
    char date[16] = {};
    char time[16] = {};
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDATE, date, sizeof date);
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIME, time, sizeof time);
    const bool set = SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDATE, argv[2]) &&
                     SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIME, argv[3]);
    std::printf("%s %s\n", date, time);
    return set ? 0 : 1;
  }
  return 2;
}
