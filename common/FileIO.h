// Reading files with 64-bit sizes and positions, portably (C stdio
// underneath; on Windows it opens with read and write sharing allowed, so a
// running program can read its own file and files other programs hold open).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class InputFile {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool IsOpen() const { return file_ != nullptr; }
  uint64_t Size();
  bool Seek(uint64_t position);
  uint64_t Position();
  // Reads up to n bytes; fewer only at the end of the file or on an error.
  size_t Read(void* buffer, size_t n);
  size_t ReadAt(uint64_t position, void* buffer, size_t n);

 private:
  std::FILE* file_ = nullptr;
};

bool FileExistsPortable(const std::string& path);
