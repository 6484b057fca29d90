/* freespace_shim: a preloaded library that makes chosen folders report
 * little free space, so that the end-to-end tests can run a launcher on a
 * drive shorter than its package claims (a space entry holds at most 4 GiB,
 * the test machine's disk has more). Wine asks the host file system through
 * statfs/statvfs and their fd forms; answers for paths under a listed folder
 * get the listed number of free bytes, everything else is passed through.
 *
 *   LD_PRELOAD=freespace_shim.so STUB_FREE_SPACE="/real/dir=bytes:/other=bytes"
 *
 * With STUB_WRITE_LIMIT in the same form, the disk really is full there: a
 * write that would make a file under a listed folder larger than the listed
 * size fails with ENOSPC, as Wine's writes do on a full disk.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

/* The bytes listed in the variable for the folder holding path; 0 when none is listed. */
static int listed_for(const char *variable, const char *path, unsigned long long *bytes) {
  const char *listed = getenv(variable);
  char real[PATH_MAX];
  if (!listed || !path || !realpath(path, real)) return 0;
  size_t real_len = strlen(real);
  const char *p = listed;
  while (*p) {
    const char *end = strchr(p, ':');
    size_t len = end ? (size_t)(end - p) : strlen(p);
    const char *eq = memchr(p, '=', len);
    if (eq) {
      size_t dir_len = (size_t)(eq - p);
      if (dir_len <= real_len && strncmp(real, p, dir_len) == 0 &&
          (real[dir_len] == '\0' || real[dir_len] == '/')) {
        *bytes = strtoull(eq + 1, NULL, 10);
        return 1;
      }
    }
    if (!end) break;
    p = end + 1;
  }
  return 0;
}

static int limit_for(const char *path, unsigned long long *bytes) {
  return listed_for("STUB_FREE_SPACE", path, bytes);
}

static int fd_path(int fd, char *target, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, target, size - 1);
  if (n <= 0) return 0;
  target[n] = '\0';
  return 1;
}

/* Whether writing count bytes at offset (-1: the current one) through fd
 * would pass the write limit of its folder. */
static int too_large(int fd, off_t offset, size_t count) {
  char target[PATH_MAX];
  unsigned long long limit;
  if (!getenv("STUB_WRITE_LIMIT") || !fd_path(fd, target, sizeof target) ||
      !listed_for("STUB_WRITE_LIMIT", target, &limit))
    return 0;
  if (offset < 0) offset = lseek(fd, 0, SEEK_CUR);
  return offset >= 0 && (unsigned long long)offset + count > limit;
}

ssize_t write(int fd, const void *buf, size_t count) {
  static ssize_t (*real)(int, const void *, size_t);
  if (!real) real = (ssize_t (*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
  if (count && too_large(fd, -1, count)) {
    errno = ENOSPC;
    return -1;
  }
  return real(fd, buf, count);
}

#define PWRITE(name, offset_type)                                                          \
  ssize_t name(int fd, const void *buf, size_t count, offset_type offset) {                \
    static ssize_t (*real)(int, const void *, size_t, offset_type);                        \
    if (!real) real = (ssize_t (*)(int, const void *, size_t, offset_type))dlsym(RTLD_NEXT, #name); \
    if (count && too_large(fd, (off_t)offset, count)) {                                     \
      errno = ENOSPC;                                                                       \
      return -1;                                                                            \
    }                                                                                       \
    return real(fd, buf, count, offset);                                                    \
  }
PWRITE(pwrite, off_t)
PWRITE(pwrite64, off64_t)

static int fd_limit(int fd, unsigned long long *bytes) {
  char link[64], target[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return 0;
  target[n] = '\0';
  return limit_for(target, bytes);
}

#define LIMIT_VFS(buf, bytes)                                                  \
  do {                                                                         \
    unsigned long unit = (buf)->f_frsize ? (buf)->f_frsize : (buf)->f_bsize;   \
    if (unit) (buf)->f_bavail = (buf)->f_bfree = (bytes) / unit;               \
  } while (0)
#define LIMIT_FS(buf, bytes)                                                   \
  do {                                                                         \
    unsigned long unit = (buf)->f_bsize;                                       \
    if (unit) (buf)->f_bavail = (buf)->f_bfree = (bytes) / unit;               \
  } while (0)

#define BY_PATH(name, type, limit)                                            \
  int name(const char *path, type *buf) {                                     \
    static int (*real)(const char *, type *);                                 \
    if (!real) real = (int (*)(const char *, type *))dlsym(RTLD_NEXT, #name); \
    int r = real(path, buf);                                                  \
    unsigned long long bytes;                                                 \
    if (r == 0 && limit_for(path, &bytes)) limit(buf, bytes);                 \
    return r;                                                                 \
  }
#define BY_FD(name, type, limit)                                              \
  int name(int fd, type *buf) {                                               \
    static int (*real)(int, type *);                                          \
    if (!real) real = (int (*)(int, type *))dlsym(RTLD_NEXT, #name);          \
    int r = real(fd, buf);                                                    \
    unsigned long long bytes;                                                 \
    if (r == 0 && fd_limit(fd, &bytes)) limit(buf, bytes);                    \
    return r;                                                                 \
  }

BY_PATH(statvfs, struct statvfs, LIMIT_VFS)
BY_PATH(statvfs64, struct statvfs64, LIMIT_VFS)
BY_PATH(statfs, struct statfs, LIMIT_FS)
BY_PATH(statfs64, struct statfs64, LIMIT_FS)
BY_FD(fstatvfs, struct statvfs, LIMIT_VFS)
BY_FD(fstatvfs64, struct statvfs64, LIMIT_VFS)
BY_FD(fstatfs, struct statfs, LIMIT_FS)
BY_FD(fstatfs64, struct statfs64, LIMIT_FS)
