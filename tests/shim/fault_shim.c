/* Preloaded into the programs under test to ask the host for failures that a
   test cannot otherwise arrange:
     KIVTEST_WRITE_LIMIT=N   writes to files (not to the console) fail with
                             ENOSPC once N bytes have been written in all
     KIVTEST_REMOVABLE=1     every block device reports itself removable
     KIVTEST_GROWING=NAME    a file whose path ends with NAME grows by a byte
                             each time a read from it returns data
     KIVTEST_FAIL_OPEN=TEXT  opening a path that contains TEXT fails (EACCES)
     KIVTEST_FAIL_READ_AT=N  a read from a regular file that starts at byte N
                             or later, before its end, fails (EIO)
     KIVTEST_FAIL_CLOSE=TEXT closing a file whose path contains TEXT fails
                             (EIO); the descriptor is closed all the same, as
                             Linux does
     KIVTEST_FAIL_RENAME=TEXT renaming to a path that contains TEXT fails
                             (EACCES)
     KIVTEST_FAIL_ALLOC=N    allocating exactly N bytes (malloc, or calloc of
                             one block) fails (ENOMEM); only the build of this
                             file with KIV_SHIM_ALLOCATION (kiv_alloc_shim),
                             outside the sanitizers */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static long long written;

ssize_t write(int fd, const void* buffer, size_t count) {
  static ssize_t (*real_write)(int, const void*, size_t);
  if (!real_write) *(void**)&real_write = dlsym(RTLD_NEXT, "write");
  const char* limit = getenv("KIVTEST_WRITE_LIMIT");
  if (limit && fd > 2) {
    long long room = atoll(limit) - written;
    if (room <= 0) {
      errno = ENOSPC;
      return -1;
    }
    if ((long long)count > room) count = (size_t)room;
    ssize_t r = real_write(fd, buffer, count);
    if (r > 0) written += r;
    return r;
  }
  return real_write(fd, buffer, count);
}

int rename(const char* from, const char* to) {
  static int (*real_rename)(const char*, const char*);
  if (!real_rename) *(void**)&real_rename = dlsym(RTLD_NEXT, "rename");
  const char* refused = getenv("KIVTEST_FAIL_RENAME");
  if (refused && *refused && strstr(to, refused)) {
    errno = EACCES;
    return -1;
  }
  return real_rename(from, to);
}

/* Output files take their names in their open folder. */
int renameat(int from_folder, const char* from, int to_folder, const char* to) {
  static int (*real_renameat)(int, const char*, int, const char*);
  if (!real_renameat) *(void**)&real_renameat = dlsym(RTLD_NEXT, "renameat");
  const char* refused = getenv("KIVTEST_FAIL_RENAME");
  if (refused && *refused && strstr(to, refused)) {
    errno = EACCES;
    return -1;
  }
  return real_renameat(from_folder, from, to_folder, to);
}

static int OpenRemovable(const char* path) {
  size_t n = strlen(path);
  if (getenv("KIVTEST_REMOVABLE") && strncmp(path, "/sys/dev/block/", 15) == 0 && n >= 10 &&
      strcmp(path + n - 10, "/removable") == 0) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    if (write(fds[1], "1\n", 2) != 2) return -1;
    close(fds[1]);
    return fds[0];
  }
  return -2;
}

int open(const char* path, int flags, ...) {
  static int (*real_open)(const char*, int, ...);
  if (!real_open) *(void**)&real_open = dlsym(RTLD_NEXT, "open");
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  const char* refused = getenv("KIVTEST_FAIL_OPEN");
  if (refused && *refused && strstr(path, refused)) {
    errno = EACCES;
    return -1;
  }
  int fd = OpenRemovable(path);
  if (fd != -2) return fd;
  return real_open(path, flags, mode);
}

static void Grow(int fd) {
  const char* growing = getenv("KIVTEST_GROWING");
  if (!growing || fd <= 2) return;
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  size_t tail = strlen(growing);
  if (n <= 0 || (size_t)n < tail) return;
  path[n] = '\0';
  if (strcmp(path + n - tail, growing) != 0) return;
  static ssize_t (*real_write)(int, const void*, size_t);
  if (!real_write) *(void**)&real_write = dlsym(RTLD_NEXT, "write");
  int out = open(path, O_WRONLY | O_APPEND);
  if (out < 0) return;
  if (real_write(out, "+", 1) != 1) errno = EIO;
  close(out);
}

ssize_t read(int fd, void* buffer, size_t count) {
  static ssize_t (*real_read)(int, void*, size_t);
  if (!real_read) *(void**)&real_read = dlsym(RTLD_NEXT, "read");
  const char* from = getenv("KIVTEST_FAIL_READ_AT");
  struct stat st;
  off_t at;
  /* A read at the end of the file still finds the end: only bytes fail. */
  if (from && fd > 2 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (at = lseek(fd, 0, SEEK_CUR)) >= atoll(from) &&
      at < st.st_size) {
    errno = EIO;
    return -1;
  }
  ssize_t r = real_read(fd, buffer, count);
  if (r > 0) Grow(fd);
  return r;
}

int close(int fd) {
  static int (*real_close)(int);
  if (!real_close) *(void**)&real_close = dlsym(RTLD_NEXT, "close");
  const char* failing = getenv("KIVTEST_FAIL_CLOSE");
  if (failing && *failing && fd > 2) {
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n > 0) {
      path[n] = '\0';
      if (strstr(path, failing)) {
        real_close(fd);
        errno = EIO;
        return -1;
      }
    }
  }
  return real_close(fd);
}

#ifdef KIV_SHIM_ALLOCATION
/* Built apart (kiv_alloc_shim): the sanitizers' runtime keeps its own heap,
   which a preloaded malloc must not stand in front of.  dlsym may itself
   allocate before it has found the next malloc or calloc: those first requests
   are served from a small arena that is never freed. */
static char arena[4096];
static size_t arena_used;

static void* FromArena(size_t size) {
  size_t at = (arena_used + 15) & ~(size_t)15;
  if (at + size > sizeof arena) return NULL;
  arena_used = at + size;
  return arena + at;  /* static, so zero-filled as calloc owes */
}

static int AllocationFails(size_t size) {
  const char* failing = getenv("KIVTEST_FAIL_ALLOC");
  if (!failing || (size_t)atoll(failing) != size) return 0;
  errno = ENOMEM;
  return 1;
}

void* malloc(size_t size) {
  static void* (*real_malloc)(size_t);
  static int resolving;
  if (!real_malloc) {
    if (resolving) return FromArena(size);
    resolving = 1;
    *(void**)&real_malloc = dlsym(RTLD_NEXT, "malloc");
    resolving = 0;
  }
  return AllocationFails(size) ? NULL : real_malloc(size);
}

void* calloc(size_t count, size_t size) {
  static void* (*real_calloc)(size_t, size_t);
  static int resolving;
  if (!real_calloc) {
    if (resolving) return count != 0 && size > (size_t)-1 / count ? NULL : FromArena(count * size);
    resolving = 1;
    *(void**)&real_calloc = dlsym(RTLD_NEXT, "calloc");
    resolving = 0;
  }
  return count == 1 && AllocationFails(size) ? NULL : real_calloc(count, size);
}

void free(void* block) {
  static void (*real_free)(void*);
  if ((char*)block >= arena && (char*)block < arena + sizeof arena) return;
  if (!real_free) *(void**)&real_free = dlsym(RTLD_NEXT, "free");
  real_free(block);
}
#endif
