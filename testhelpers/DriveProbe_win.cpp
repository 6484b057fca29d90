// DriveProbe: drive letters for the end-to-end tests.
//
//   DriveProbe type X:              prints the drive type GetDriveType gives
//                                   (5 is a CD drive)
//   DriveProbe define X: TYPE PATH  asks Wine's mount manager to make X: a
//                                   drive of TYPE (a drive-type code, 5 for a
//                                   CD drive) on the Unix folder PATH, as
//                                   Wine's own configuration tool does; the
//                                   drive then answers as that type
//   DriveProbe remove X:            takes the drive away again
// Exit codes: 0 done, 2 bad arguments, 3 the mount manager refused.
//
// The request's layout is the one of this system's mount manager: it is
// checked first by asking for drive C: and reading the answer back.
#include <windows.h>
#include <winioctl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The mount manager's control codes (device type 'm').
constexpr DWORD kDefineUnixDrive = CTL_CODE('m', 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
constexpr DWORD kQueryUnixDrive = CTL_CODE('m', 33, METHOD_BUFFERED, FILE_READ_ACCESS);

#pragma pack(push, 8)
struct UnixDrive {
  ULONG size;
  ULONG type;
  ULONG fsType;
  DWORD serial;
  ULONGLONG unixDev;
  WCHAR letter;
  USHORT mountPointOffset;
  USHORT deviceOffset;
  USHORT labelOffset;
};
#pragma pack(pop)

HANDLE OpenManager() {
  return CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

// The layout above is the manager's when its answer for C: reads back as C:
// with the folder it stands for.
bool LayoutConfirmed(HANDLE manager) {
  std::vector<char> buf(4096);
  UnixDrive query{};
  query.letter = L'c';
  DWORD got = 0;
  if (!DeviceIoControl(manager, kQueryUnixDrive, &query, sizeof query, buf.data(), static_cast<DWORD>(buf.size()),
                       &got, nullptr))
    return false;
  UnixDrive answer;
  std::memcpy(&answer, buf.data(), sizeof answer);
  if (answer.letter != L'c' || answer.mountPointOffset < sizeof answer || answer.mountPointOffset >= got) return false;
  // The folder C: stands for, as the drive's link names it ("../drive_c").
  return std::memchr(buf.data() + answer.mountPointOffset, '\0', got - answer.mountPointOffset) != nullptr &&
         buf[answer.mountPointOffset] != '\0';
}

int Define(char letter, ULONG type, const std::string& unixPath) {
  HANDLE manager = OpenManager();
  if (manager == INVALID_HANDLE_VALUE || !LayoutConfirmed(manager)) {
    std::fprintf(stderr, "DriveProbe: no mount manager of the known layout\n");
    if (manager != INVALID_HANDLE_VALUE) CloseHandle(manager);
    return 3;
  }
  std::vector<char> buf(sizeof(UnixDrive) + unixPath.size() + 1, '\0');
  UnixDrive request{};
  request.size = static_cast<ULONG>(buf.size());
  request.type = type;
  request.letter = static_cast<WCHAR>(letter | 0x20);
  if (!unixPath.empty()) {
    request.mountPointOffset = sizeof request;
    std::memcpy(buf.data() + sizeof request, unixPath.c_str(), unixPath.size());
  }
  std::memcpy(buf.data(), &request, sizeof request);
  DWORD got = 0;
  const BOOL ok = DeviceIoControl(manager, kDefineUnixDrive, buf.data(), static_cast<DWORD>(buf.size()), nullptr, 0,
                                  &got, nullptr);
  const DWORD error = GetLastError();
  CloseHandle(manager);
  if (!ok) {
    std::fprintf(stderr, "DriveProbe: the mount manager refused (%lu)\n", static_cast<unsigned long>(error));
    return 3;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  const char letter = argc > 2 && argv[2][0] ? argv[2][0] : '\0';
  if (command == "type" && letter) {
    const char root[] = {letter, ':', '\\', '\0'};
    std::printf("%u\n", GetDriveTypeA(root));
    return 0;
  }
  if (command == "define" && letter && argc == 5) return Define(letter, std::strtoul(argv[3], nullptr, 0), argv[4]);
  if (command == "remove" && letter) return Define(letter, DRIVE_NO_ROOT_DIR, "");
  std::fprintf(stderr, "usage: DriveProbe type X: | define X: TYPE UNIXPATH | remove X:\n");
  return 2;
}
