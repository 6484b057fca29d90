/*
 * Wraps a read-only binary C stdio stream with 64-bit positions. Size seeks to the end and back,
 * and ReadAt reads nothing when its seek fails. When the file did not open, every query returns 0
 * or false.
 */
#include "common/FileIO.h"

#include <sys/stat.h>

// Both builds define _FILE_OFFSET_BITS=64, so off_t, fseeko and stat are 64-bit.
#define STUB_FSEEK fseeko
#define STUB_FTELL ftello

InputFile::InputFile(const std::string& path) { file_ = std::fopen(path.c_str(), "rb"); }

InputFile::~InputFile() {
  if (file_) std::fclose(file_);
}

uint64_t InputFile::Size() {
  if (!file_) return 0;
  const auto here = STUB_FTELL(file_);
  if (STUB_FSEEK(file_, 0, SEEK_END) != 0) return 0;
  const auto end = STUB_FTELL(file_);
  // Restores the caller's position, so Size can be called between reads without moving them.
  STUB_FSEEK(file_, here, SEEK_SET);
  return end < 0 ? 0 : static_cast<uint64_t>(end);
}

bool InputFile::Seek(uint64_t position) {
  // Positions above INT64_MAX would turn negative in the signed cast, so they fail here instead.
  if (!file_ || position > static_cast<uint64_t>(INT64_MAX)) return false;
  return STUB_FSEEK(file_, static_cast<int64_t>(position), SEEK_SET) == 0;
}

uint64_t InputFile::Position() {
  if (!file_) return 0;
  const auto at = STUB_FTELL(file_);
  return at < 0 ? 0 : static_cast<uint64_t>(at);
}

size_t InputFile::Read(void* buffer, size_t n) {
  if (!file_ || n == 0) return 0;
  return std::fread(buffer, 1, n, file_);
}

size_t InputFile::ReadAt(uint64_t position, void* buffer, size_t n) {
  if (!Seek(position)) return 0;
  return Read(buffer, n);
}

bool FileExistsPortable(const std::string& path) {
  struct stat st;
  // Only regular files count: a folder at the path gives false.
  return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == S_IFREG;
}
