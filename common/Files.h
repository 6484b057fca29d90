// Files: file, folder and disk routines with 64-bit sizes and positions,
// ranged reads, text writes with a date, free space, tree searches, deleting
// files and trees (never through a link out of the tree), the self-deleting
// batch and ejecting a CD. No routine raises an error: failures show as an
// empty string, 0 or false.
//
// Files.cpp holds the portable texts (the batch, the free-space query form,
// the write chunk size); everything else is Win32 (Files_win.cpp).
#pragma once

#include <cstdint>
#include <string>

// A file handle as windows.h declares it (HANDLE).
using FileHandle = void*;

enum class SeekOrigin { Start = 0, Current = 1, End = 2 };  // FILE_BEGIN ...

// Drive-type codes of the system (GetDriveType).
enum DriveType : unsigned { DriveRemovable = 2, DriveFixed = 3, DriveRemote = 4, DriveCdRom = 5, DriveRamDisk = 6 };

// --- portable parts -----------------------------------------------------------

// A tenth of the length; at most 1024 becomes min(1024, length), otherwise
// min(tenth, 1048576).
int64_t WriteChunkSize(int64_t length);
// Texts above this length are written in pieces of WriteChunkSize.
constexpr int64_t WriteAtOnceLimit = 1048576;

// "/" made "\"; the drive-root form "X:\"; otherwise cut before the first "\"
// at position 4 or later. Empty for an empty path.
std::string FreeSpaceQueryPath(const std::string& path);
std::string DriveRootOf(const std::string& path);

constexpr char SelfDeleteBatchName[] = "_DEL_ME_.BAT";
// How often the batch tries to delete the program, a second apart, before it
// gives up on a file that cannot go (read-only, copied from a CD).
constexpr int SelfDeleteTries = 60;
// The lines of the self-delete batch, each ending with CR LF: it deletes the
// program as soon as it has ended, at most `tries` times, then removes the
// folder (when asked) and itself.
std::string SelfDeleteBatchText(const std::string& exePath, const std::string& batchPath, bool removeFolder,
                                int tries = SelfDeleteTries);
// How the batch is started: its path, quoted when it holds a blank.
std::string SelfDeleteCommandLine(const std::string& batchPath);

// --- Win32 --------------------------------------------------------------------

int64_t SeekFile64(FileHandle file, SeekOrigin origin, int64_t offset);  // -1 on failure
int64_t FileSizeByName(const std::string& path);                         // 0 when no file matches
int64_t FileSizeByHandle(FileHandle file);
// maxCount 0: no limit. Empty on any failure.
std::string ReadFileRange(const std::string& path, int64_t maxCount, int64_t start);
// date: packed DOS date-time (high word date, low word time), 0 = leave.
bool WriteTextToFile(const std::string& path, const std::string& text, uint32_t date, bool append);
bool AppendTextToFile(const std::string& path, const std::string& text, uint32_t date = 0);
double DiskFreeSpace(const std::string& path);

std::string FindFileInTree(const std::string& folder, const std::string& fileName);
std::string FindFileOnDrives(const std::string& fileName, unsigned driveType);
std::string FindFolderInTree(const std::string& folder, const std::string& folderName);
std::string FindFolderOnDrives(const std::string& folderName, unsigned driveType);

bool DeleteFiles(const std::string& mask, bool clearAttributes);
// True when the folder existed and is gone. A junction or symbolic link in
// the tree is never entered and what it points to never touched: every entry
// is deleted through a handle that is the entry itself, a link being known by
// its reparse point or, where the system resolves it all the same (Wine opens
// a Unix link as its target and shows a link to a file as a plain file), by
// the handle's full name lying outside the folder. Such a link stays, and
// with it the folder.
bool DeleteTree(const std::string& folder, bool clearAttributes);
// The batch's paths are written in the command processor's (OEM) code page.
void DeleteMySelf(bool removeFolder, int tries = SelfDeleteTries);
std::string SelfDeleteBatchPath();  // the temporary path + "_DEL_ME_.BAT"
bool EjectCD(const std::string& path);

// Small Win32 helpers the routines above share with other modules.
bool FileExists(const std::string& path);    // a file, not a folder
// Deletes a file, read-only or not; true when it was deleted.
bool DeleteFileClearingAttributes(const std::string& path);
bool FolderExists(const std::string& path);  // a folder
// Makes a folder with all its missing parents; true when it exists afterwards.
// An empty path makes nothing and is false.
bool CreateFolderTree(const std::string& folder);
// The file's last write in local time as a packed DOS date-time (high word
// date, low word time); 0 when the file cannot be read.
uint32_t FileDosDateTime(const std::string& path);
