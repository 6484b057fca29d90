// Files, Win32 part: 64-bit sizes and positions, ranged reads, text writes
// with a date, free space, tree searches, deleting files and trees, the
// self-deleting batch and ejecting a CD. See Files.h.
#include <windows.h>
#include <winioctl.h>

#include <vector>

#include "common/CodePagePaths_win.h"
#include "common/Files.h"
#include "common/Files_win.h"
#include "common/Utils.h"
#include "common/VelDebug.h"
#include "common/WinHandle_win.h"

namespace {

// Whether kernel32 offers the extended free-space query: not asked yet (-1), no (0), yes (1).
int g_hasFreeSpaceEx = -1;

using FreeSpaceExProc = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);

DWORD Attributes(const std::string& path) { return GetFileAttributesA(path.c_str()); }

bool IsDots(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

bool IsLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

// Sets the last-write date from a packed DOS date-time (local time).
void SetFileDate(HANDLE file, uint32_t date) {
  FILETIME local;
  FILETIME utc;
  if (DosDateTimeToFileTime(static_cast<WORD>(date >> 16), static_cast<WORD>(date & 0xFFFF), &local) &&
      LocalFileTimeToFileTime(&local, &utc))
    SetFileTime(file, nullptr, nullptr, &utc);
}

// Writes all of data; false as soon as a write stops short.
bool WriteAll(HANDLE file, const char* data, int64_t length) {
  int64_t done = 0;
  const int64_t chunk = length > WriteAtOnceLimit ? WriteChunkSize(length) : length;
  while (done < length) {
    const DWORD piece = static_cast<DWORD>(Min64(chunk, length - done));
    DWORD written = 0;
    if (!WriteFile(file, data + done, piece, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}

HANDLE OpenForWriting(const std::string& path, bool append) {
  if (append && FileExists(path))
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

// Calls visit(path, data) for every subfolder of folder (not "." or ".."),
// in the order the system returns them, until it returns true. Links to
// folders are not entered: they may lead out of the tree or round in a circle.
template <class Visit>
bool ForEachSubfolder(const std::string& folder, Visit&& visit) {
  const std::string base = SetTrailingBackslash(folder, true);
  WIN32_FIND_DATAA fd;
  FindHandle find(FindFirstFileA((base + "*.*").c_str(), &fd));
  if (!find) return false;
  do {
    if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !IsDots(fd.cFileName) && !IsLink(fd.dwFileAttributes))
      if (visit(base + fd.cFileName)) return true;
    YieldX(0);
  } while (FindNextFileA(find.get(), &fd));
  return false;
}

bool DriveHasType(char letter, unsigned type) {
  const char root[] = {letter, ':', '\\', 0};
  return GetDriveTypeA(root) == type;
}

bool IsDots(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

std::wstring WithBackslash(const std::wstring& path) {
  return path.empty() || path.back() == L'\\' ? path : path + L"\\";
}

std::wstring WideFolderPart(const std::wstring& path) {
  const size_t at = path.find_last_of(L"\\/:");
  return at == std::wstring::npos ? std::wstring() : path.substr(0, at + 1);
}

std::wstring WithoutBackslash(const std::wstring& path) {
  return path.size() > 1 && path.back() == L'\\' ? path.substr(0, path.size() - 1) : path;
}

// Letter case ignored the way the file system ignores it.
bool SamePathName(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// What a name inside a folder turns out to be once it is opened as itself.
enum class EntryKind {
  Missing,    // cannot be opened
  Plain,      // a file or folder of this folder
  Link,       // a junction or symbolic link, the handle being the link itself
  Elsewhere,  // the handle is something outside this name: a link the system
              // resolved although asked not to (Wine opens a Unix symbolic
              // link as its target and shows a link to a file as a plain file)
};

struct OpenedEntry {
  UniqueHandle handle;
  EntryKind kind = EntryKind::Missing;
};

// The system's full name of what an open handle refers to; empty when it cannot tell.
std::wstring FinalPath(HANDLE handle) {
  std::wstring name(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(handle, &name[0], static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
  if (n >= name.size()) {
    name.resize(n + 1);
    n = GetFinalPathNameByHandleW(handle, &name[0], static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
  }
  if (n == 0 || n >= name.size()) return std::wstring();
  name.resize(n);
  return name;
}

// The full name of a folder as the system resolves it ("" for the current one).
std::wstring FolderFinalPath(const std::wstring& folder) {
  const std::wstring open = folder.empty() ? L"." : folder;
  UniqueHandle dir(CreateFileW(open.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return dir ? FinalPath(dir.get()) : std::wstring();
}

// Opens folder\name as the entry itself (a link as the link) for deleting,
// and tells what the handle really is. folderFinal is FolderFinalPath of the
// folder; when it or the entry's own full name is unknown, the entry counts
// as lying elsewhere: better a file left in the temporary folder than one
// deleted outside it.
OpenedEntry OpenEntry(const std::wstring& folderFinal, const std::wstring& folder, const std::wstring& name) {
  OpenedEntry entry;
  const std::wstring path = folder.empty() ? name : WithBackslash(folder) + name;
  // Without the right to delete it can still be told apart (and entered).
  for (const DWORD access :
       {DWORD{DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES}, DWORD{FILE_READ_ATTRIBUTES}}) {
    entry.handle.reset(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                   nullptr));
    if (entry.handle) break;
  }
  if (!entry.handle) return entry;
  FILE_ATTRIBUTE_TAG_INFO tag = {};
  if (GetFileInformationByHandleEx(entry.handle.get(), FileAttributeTagInfo, &tag, sizeof tag) &&
      IsLink(tag.FileAttributes)) {
    entry.kind = EntryKind::Link;
    return entry;
  }
  const std::wstring self = FinalPath(entry.handle.get());
  const bool known = !folderFinal.empty() && !self.empty();
  entry.kind = known && SamePathName(self, WithBackslash(folderFinal) + name) ? EntryKind::Plain : EntryKind::Elsewhere;
  return entry;
}

// Deletes the entry through its handle, so nothing but that entry can go.
bool DeleteOpenedEntry(HANDLE entry, bool clearAttributes) {
  if (clearAttributes) {
    FILE_BASIC_INFO basic = {};  // zero times stay as they are
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic);
  }
  FILE_DISPOSITION_INFO dispose = {TRUE};
  return SetFileInformationByHandle(entry, FileDispositionInfo, &dispose, sizeof dispose) != FALSE;
}

bool DeleteFilesW(const std::wstring& mask, bool clearAttributes) {
  const std::wstring folder = WideFolderPart(mask);
  WIN32_FIND_DATAW fd;
  FindHandle find(FindFirstFileW(mask.c_str(), &fd));
  if (!find) return false;
  const std::wstring folderFinal = FolderFinalPath(folder);
  bool matched = false;
  do {
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    matched = true;
    // A link goes itself, never its target; one the system will only open
    // as its target stays.
    const OpenedEntry entry = OpenEntry(folderFinal, folder, fd.cFileName);
    if (entry.kind == EntryKind::Plain || entry.kind == EntryKind::Link)
      DeleteOpenedEntry(entry.handle.get(), clearAttributes && entry.kind == EntryKind::Plain);
  } while (FindNextFileW(find.get(), &fd));
  return matched;
}

bool DeleteTreeW(const std::wstring& folder, bool clearAttributes) {
  const std::wstring path = WithoutBackslash(folder);
  const bool existed = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  if (!existed) return false;
  {
    // The folder named may itself be a link: then only the link goes.
    WIN32_FIND_DATAW fd;
    FindHandle self(FindFirstFileW(path.c_str(), &fd));
    const std::wstring parent = WideFolderPart(path);
    if (self && !IsDots(fd.cFileName)) {
      OpenedEntry entry = OpenEntry(FolderFinalPath(parent), parent, fd.cFileName);
      if (entry.kind == EntryKind::Link) DeleteOpenedEntry(entry.handle.get(), false);
      if (entry.kind != EntryKind::Plain) return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
    }
  }
  const std::wstring base = WithBackslash(path);
  DeleteFilesW(base + L"*.*", clearAttributes);
  std::vector<std::wstring> subfolders;
  {
    WIN32_FIND_DATAW fd;
    FindHandle find(FindFirstFileW((base + L"*.*").c_str(), &fd));
    if (find) {
      const std::wstring folderFinal = FolderFinalPath(path);
      do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || IsDots(fd.cFileName)) continue;
        OpenedEntry entry = OpenEntry(folderFinal, path, fd.cFileName);
        if (entry.kind == EntryKind::Plain) subfolders.push_back(base + fd.cFileName);
        if (entry.kind == EntryKind::Link) DeleteOpenedEntry(entry.handle.get(), false);
      } while (FindNextFileW(find.get(), &fd));
    }
  }
  for (const std::wstring& sub : subfolders) {
    DeleteTreeW(sub, clearAttributes);
    RemoveDirectoryW(sub.c_str());
  }
  RemoveDirectoryW(path.c_str());
  return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

}  // namespace

bool DeleteFileClearingAttributes(const std::string& path) {
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  return DeleteFileA(path.c_str()) != FALSE;
}

UniqueHandle HoldFileForReading(const std::string& path) {
  return UniqueHandle(
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool FileExists(const std::string& path) {
  const DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::string& path) {
  const DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool CreateFolderTree(const std::string& folder) {
  const std::string path = RemoveTrailingBackslash(folder);
  if (path.empty()) return false;
  if (FolderExists(path)) return true;
  const size_t cut = path.find_last_of("\\/");
  // Never below a drive root or the "\\" of a network path.
  if (cut != std::string::npos && cut > 0 && path[cut - 1] != ':' && path[cut - 1] != '\\')
    CreateFolderTree(path.substr(0, cut));
  return CreateDirectoryA(path.c_str(), nullptr) != 0 || FolderExists(path);
}

uint32_t FileDosDateTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  FILETIME local;
  WORD date = 0, time = 0;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
      !FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) || !FileTimeToDosDateTime(&local, &date, &time))
    return 0;
  return static_cast<uint32_t>(date) << 16 | time;
}

// --- sizes and positions ---------------------------------------------------------

int64_t SeekFile64(FileHandle file, SeekOrigin origin, int64_t offset) {
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER position;
  if (!SetFilePointerEx(file, distance, &position, static_cast<DWORD>(origin))) return -1;
  return position.QuadPart;
}

int64_t FileSizeByName(const std::string& path) {
  WIN32_FIND_DATAA fd;
  FindHandle find(FindFirstFileA(path.c_str(), &fd));
  if (!find) return 0;
  return static_cast<int64_t>((static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow);
}

int64_t FileSizeByHandle(FileHandle file) {
  LARGE_INTEGER size;
  return GetFileSizeEx(file, &size) ? size.QuadPart : 0;
}

// --- reading and writing ----------------------------------------------------------------

std::string ReadFileRange(const std::string& path, int64_t maxCount, int64_t start) {
  if (!FileExists(path)) return std::string();
  UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::string();
  const int64_t size = FileSizeByHandle(file.get());
  int64_t count = size - start;
  if (maxCount != 0) count = Min64(count, maxCount);
  if (start < 0 || start >= size || count <= 0) return std::string();
  if (SeekFile64(file.get(), SeekOrigin::Start, start) != start) return std::string();
  try {
    std::string data(static_cast<size_t>(count), '\0');
    int64_t done = 0;
    while (done < count) {
      const DWORD piece = static_cast<DWORD>(Min64(count - done, 1 << 30));
      DWORD got = 0;
      if (!ReadFile(file.get(), &data[static_cast<size_t>(done)], piece, &got, nullptr) || got == 0)
        return std::string();
      done += got;
    }
    return data;
  } catch (const std::bad_alloc&) {
    return std::string();
  }
}

bool WriteTextToFile(const std::string& path, const std::string& text, uint32_t date, bool append) {
  UniqueHandle file(OpenForWriting(path, append));
  if (!file) return false;
  if (append && SeekFile64(file.get(), SeekOrigin::End, 0) < 0) return false;
  const bool all = WriteAll(file.get(), text.data(), static_cast<int64_t>(text.size()));
  if (all && date != 0) SetFileDate(file.get(), date);
  return all;
}

bool AppendTextToFile(const std::string& path, const std::string& text, uint32_t date) {
  return WriteTextToFile(path, text, date, true);
}

// --- free space ---------------------------------------------------------------------------

double DiskFreeSpace(const std::string& path) {
  const std::string query = FreeSpaceQueryPath(path);
  if (query.empty()) return 0;
  const std::string root = DriveRootOf(query);
  static FreeSpaceExProc extended = nullptr;
  if (g_hasFreeSpaceEx < 0) {
    extended = reinterpret_cast<FreeSpaceExProc>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetDiskFreeSpaceExA")));
    g_hasFreeSpaceEx = extended != nullptr;
  }
  if (extended) {
    ULARGE_INTEGER available;
    ULARGE_INTEGER total;
    ULARGE_INTEGER free;
    if (extended(query.c_str(), &available, &total, &free) || extended(root.c_str(), &available, &total, &free))
      return static_cast<double>(available.QuadPart);
    return 0;
  }
  DWORD sectorsPerCluster = 0;
  DWORD bytesPerSector = 0;
  DWORD freeClusters = 0;
  DWORD clusters = 0;
  if (!GetDiskFreeSpaceA(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters)) return 0;
  return static_cast<double>(freeClusters) * sectorsPerCluster * bytesPerSector;
}

// --- searches -------------------------------------------------------------------------------

std::string FindFileInTree(const std::string& folder, const std::string& fileName) {
  const std::string here = SetTrailingBackslash(folder, true) + fileName;
  if (FileExists(here)) return here;
  std::string found;
  ForEachSubfolder(folder, [&](const std::string& sub) {
    found = FindFileInTree(sub, fileName);
    return !found.empty();
  });
  return found;
}

std::string FindFileOnDrives(const std::string& fileName, unsigned driveType) {
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    if (!DriveHasType(letter, driveType)) continue;
    const std::string found = FindFileInTree(std::string(1, letter) + ":\\", fileName);
    if (!found.empty()) return found;
  }
  return std::string();
}

std::string FindFolderInTree(const std::string& folder, const std::string& folderName) {
  if (EndsWith("\\" + folderName, folder, true)) return folder;
  std::string found;
  ForEachSubfolder(folder, [&](const std::string& sub) {
    found = FindFolderInTree(sub, folderName);
    return !found.empty();
  });
  return found;
}

std::string FindFolderOnDrives(const std::string& folderName, unsigned driveType) {
  if (folderName.size() >= 3 && folderName.compare(1, 2, ":\\") == 0) {
    return DriveHasType(UpperChar(folderName[0]), driveType) && FolderExists(folderName) ? folderName : std::string();
  }
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    if (!DriveHasType(letter, driveType)) continue;
    const std::string found = FindFolderInTree(std::string(1, letter) + ":\\", folderName);
    if (!found.empty()) return found;
  }
  return std::string();
}

// --- deleting ----------------------------------------------------------------------------------

// The deleting routines work on the system's own UTF-16 names: the entries a
// folder holds may be named in characters no code page of the program holds.
bool DeleteFiles(const std::string& mask, bool clearAttributes) { return DeleteFilesW(WidePathOf(mask), clearAttributes); }

bool DeleteTree(const std::string& folder, bool clearAttributes) {
  if (folder.empty()) return false;
  return DeleteTreeW(WidePathOf(RemoveTrailingBackslash(folder)), clearAttributes);
}

std::string SelfDeleteBatchPath() { return TempDir(true) + SelfDeleteBatchName; }

void DeleteMySelf(bool removeFolder, int tries) {
  const std::string batch = SelfDeleteBatchPath();
  const std::string text = SelfDeleteBatchText(OemPathOf(OwnExePath()), OemPathOf(batch), removeFolder, tries);
  // The folder to be removed must not be the current one.
  SetCurrentDirectoryA(TempDir(false).c_str());
  WriteTextToFile(batch, text, 0, false);
  WinExec(SelfDeleteCommandLine(batch).c_str(), SW_HIDE);
}

// --- CD eject -------------------------------------------------------------------------------------

bool EjectCD(const std::string& path) {
  try {
    if (path.empty()) return false;
    const char letter = UpperChar(path[0]);
    if (letter < 'A' || letter > 'Z' || !DriveHasType(letter, DriveCdRom)) return false;
    const std::string device = std::string("\\\\.\\") + letter + ":";
    UniqueHandle drive(CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr));
    DebugChannel() << "EjectCD-2: " << device << " " << reinterpret_cast<intptr_t>(drive.get()) << std::endl;
    if (!drive) {
      drive.reset(CreateFileA(device.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr));
      DebugChannel() << "EjectCD-3: " << device << " " << reinterpret_cast<intptr_t>(drive.get()) << std::endl;
    }
    if (!drive) return false;
    DWORD returned = 0;
    return DeviceIoControl(drive.get(), IOCTL_STORAGE_EJECT_MEDIA, nullptr, 0, nullptr, 0, &returned, nullptr) !=
           FALSE;
  } catch (...) {
    return false;
  }
}
