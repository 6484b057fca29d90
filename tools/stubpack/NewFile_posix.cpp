/*
 * Creates the file with O_EXCL and O_NOFOLLOW, so both an existing name and a symbolic link fail.
 * It writes all the data and unlinks the file after any failed write or close.
 */
#include "tools/stubpack/NewFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/stubpack/PackageBuilder.h"

void WriteNewFile(const std::string& path, const std::string& data, bool ownerOnly) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, ownerOnly ? 0600 : 0644);
  if (fd < 0) {
    if (errno == EEXIST) throw BuildError("will not overwrite an existing key file: " + path);
    throw BuildError("cannot create " + path + ": " + std::strerror(errno));
  }
  size_t done = 0;
  bool ok = true;
  while (ok && done < data.size()) {
    // Partial writes continue from done; EINTR retries, and a zero or negative result ends the
    // loop as a failure.
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // A failing close counts too, because a write error may show only there.
  ok = close(fd) == 0 && ok;
  if (!ok) {
    unlink(path.c_str());
    throw BuildError("cannot write " + path);
  }
}
