/* freespace_shim: a preloaded library that makes chosen folders report
 * little free space, so that the end-to-end tests can run a launcher on a
 * drive shorter than its package claims (a space entry holds at most 4 GiB,
 * the test machine's disk has more). Wine asks the host file system through
 * statfs/statvfs and their fd forms; answers for paths under a listed folder
 * get the listed number of free bytes, everything else is passed through.
 *
 *   LD_PRELOAD=freespace_shim.so STUB_FREE_SPACE="/real/dir=bytes:/other=bytes"
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

/* The free bytes listed for the folder holding path; 0 when none is listed. */
static int limit_for(const char *path, unsigned long long *bytes) {
  const char *listed = getenv("STUB_FREE_SPACE");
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
