/*
 * CreateFileA with CREATE_NEW fails when the name exists. All the data is written, and the file is
 * deleted after any failed write or close. ownerOnly has no effect here.
 */
#include "tools/stubpack/NewFile.h"

#include <windows.h>

#include "tools/stubpack/PackageBuilder.h"

void WriteNewFile(const std::string& path, const std::string& data, bool /*ownerOnly: the folder's rights*/) {
  // Share mode 0 keeps other handles from opening the file while it is being written.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
      throw BuildError("will not overwrite an existing key file: " + path);
    throw BuildError("cannot create " + path + " (error " + std::to_string(error) + ")");
  }
  size_t done = 0;
  bool ok = true;
  while (ok && done < data.size()) {
    DWORD written = 0;
    const DWORD piece = static_cast<DWORD>(data.size() - done);
    // A call that reports zero bytes written counts as failure, so the loop cannot spin.
    ok = WriteFile(file, data.data() + done, piece, &written, nullptr) && written > 0;
    done += written;
  }
  ok = CloseHandle(file) && ok;
  if (!ok) {
    DeleteFileA(path.c_str());
    throw BuildError("cannot write " + path);
  }
}
