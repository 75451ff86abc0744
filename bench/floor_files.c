/* The floor of DDLTOOL doc: only making a site's files, with nothing to work out. It makes
 * the files of a list (the same paths and sizes as a site that doc wrote) the way any writer
 * of such a folder must: a temporary folder and its folders, then each file with one open of
 * its name relative to its open folder, one write and one close, by THREADS threads, each
 * taking whole folders as doc's writers do (the site's own folder is one task, each folder of
 * record pages another, split in parts where the folders are fewer than the threads); then
 * the rename into place. When TARGET already holds a site (the
 * one an earlier run made), the new one takes its place in one rename that swaps the two, and
 * the older one is removed by THREADS threads, a folder each, reading each folder's entries
 * as a removal must. Written in C against the C library only.
 *
 *   floor_files LIST TARGET THREADS
 *
 * LIST holds a line "SIZE PATH" per file, PATH relative to the site, as `find . -type f
 * -printf '%s %P\n'` run in the site prints them.
 */
#define _GNU_SOURCE /* renameat2 */
#define FLOOR_NAME "floor_files"
#include "floor.h"

#include <dirent.h>
#include <pthread.h>
#include <stdatomic.h>

struct file {
  size_t size;
  const char* name; /* within its folder */
};

/* A folder of the site: its path relative to the site ("" for the site's own) and files. */
struct folder {
  char* path;
  struct file* files;
  size_t count, room;
  int fd;
};

static struct folder* g_folders;
static size_t g_folder_count;
static char* g_bytes; /* as many as the largest file */
static atomic_size_t g_next;
static const char* g_root; /* the folder the tasks work in */

static struct folder* folder_of(const char* path, size_t length) {
  /* A folder's files are listed together: the last folder is nearly always the one. */
  for (size_t i = g_folder_count; i-- > 0;)
    if (strlen(g_folders[i].path) == length && memcmp(g_folders[i].path, path, length) == 0)
      return &g_folders[i];
  g_folders = realloc(g_folders, (g_folder_count + 1) * sizeof *g_folders);
  if (!g_folders) fail("realloc", "folders");
  struct folder* f = &g_folders[g_folder_count++];
  f->path = strndup(path, length);
  if (!f->path) fail("strndup", "folders");
  f->files = NULL;
  f->count = f->room = 0;
  f->fd = -1;
  return f;
}

/* The list, read whole; the files' names stay in its buffer. */
static void read_list(const char* list) {
  size_t size = 0;
  char* text = (char*)load_file(list, &size); /* room for one byte more */
  folder_of("", 0);
  size_t largest = 0;
  for (char* line = text; line < text + size;) {
    char* end = memchr(line, '\n', (size_t)(text + size - line));
    if (!end) end = text + size;
    *end = '\0';
    char* path = strchr(line, ' ');
    if (path) {
      *path++ = '\0';
      size_t bytes = parse_count(line);
      char* slash = strrchr(path, '/');
      struct folder* f = folder_of(path, slash ? (size_t)(slash - path) : 0);
      if (f->count == f->room) {
        f->room = f->room ? 2 * f->room : 64;
        f->files = realloc(f->files, f->room * sizeof *f->files);
        if (!f->files) fail("realloc", "files");
      }
      f->files[f->count].size = bytes;
      f->files[f->count].name = slash ? slash + 1 : path;
      ++f->count;
      if (bytes > largest) largest = bytes;
    }
    line = end + 1;
  }
  g_bytes = malloc(largest + 1);
  if (!g_bytes) fail("malloc", "bytes");
  memset(g_bytes, 'x', largest + 1);
}

/* ROOT/PATH into `out`, which holds PATH_ROOM bytes. */
enum { PATH_ROOM = 4096 };
static void join(char* out, const char* root, const char* path) {
  int length = snprintf(out, PATH_ROOM, "%s/%s", root, path);
  if (length < 0 || length >= PATH_ROOM) {
    errno = ENAMETOOLONG;
    fail("path", path);
  }
}

/* Every folder of the list in `root`, parents before children, each left open. */
static void make_folders(const char* root) {
  if (mkdir(root, 0700) != 0) fail("mkdir", root);
  int root_fd = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0) fail("open", root);
  for (size_t i = 0; i < g_folder_count; ++i) {
    struct folder* f = &g_folders[i];
    if (f->path[0] == '\0') {
      f->fd = root_fd;
      continue;
    }
    for (char* slash = f->path;; ++slash) {
      slash = strchr(slash, '/');
      if (slash) *slash = '\0';
      if (mkdirat(root_fd, f->path, 0777) != 0 && errno != EEXIST) fail("mkdir", f->path);
      if (!slash) break;
      *slash = '/';
    }
    f->fd = openat(root_fd, f->path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (f->fd < 0) fail("open", f->path);
  }
}

static void close_folders(void) {
  for (size_t i = 0; i < g_folder_count; ++i)
    close(g_folders[i].fd);
}

/* The tasks of making files: each folder in g_parts parts (more than one only where the
 * folders are fewer than the threads, as doc's writers share them). */
static size_t g_parts;

static void* make_files(void* unused) {
  (void)unused;
  for (size_t task; (task = atomic_fetch_add(&g_next, 1)) < g_folder_count * g_parts;) {
    const struct folder* f = &g_folders[task / g_parts];
    size_t part = task % g_parts, size = (f->count + g_parts - 1) / g_parts;
    size_t end = (part + 1) * size < f->count ? (part + 1) * size : f->count;
    for (size_t j = part * size; j < end; ++j) {
      int fd = openat(f->fd, f->files[j].name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0) fail("openat", f->files[j].name);
      if (f->files[j].size > 0 && write(fd, g_bytes, f->files[j].size) != (ssize_t)f->files[j].size)
        fail("write", f->files[j].name);
      if (close(fd) != 0) fail("close", f->files[j].name);
    }
  }
  return NULL;
}

/* The files of each folder of g_root, a folder per task, found by reading its entries. */
static void* remove_files(void* unused) {
  (void)unused;
  for (size_t i; (i = atomic_fetch_add(&g_next, 1)) < g_folder_count;) {
    char path[PATH_ROOM];
    join(path, g_root, g_folders[i].path);
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail("open", path);
    DIR* dir = fdopendir(fd);
    if (!dir) fail("fdopendir", path);
    for (struct dirent* entry; (entry = readdir(dir));)
      if (entry->d_type == DT_REG && unlinkat(fd, entry->d_name, 0) != 0)
        fail("unlinkat", entry->d_name);
    closedir(dir);
  }
  return NULL;
}

static void run_threads(unsigned threads, void* (*task)(void*)) {
  pthread_t ids[256];
  atomic_store(&g_next, 0);
  unsigned started = 0;
  for (; started + 1 < threads && started < 256; ++started)
    if (pthread_create(&ids[started], NULL, task, NULL) != 0) break;
  task(NULL);
  for (unsigned i = 0; i < started; ++i)
    pthread_join(ids[i], NULL);
}

/* Makes the whole site at `path`. */
static void make_site(const char* path, unsigned threads) {
  make_folders(path);
  run_threads(threads, make_files);
  close_folders();
}

/* The folders left empty once their files are gone, children before parents, then `root`. */
static void remove_folders(const char* root) {
  for (size_t i = g_folder_count; i-- > 0;) {
    if (g_folders[i].path[0] == '\0') continue;
    char path[PATH_ROOM];
    join(path, root, g_folders[i].path);
    for (;;) {
      if (rmdir(path) != 0 && errno != ENOENT && errno != ENOTEMPTY) fail("rmdir", path);
      char* slash = strrchr(path + strlen(root) + 1, '/');
      if (!slash) break;
      *slash = '\0';
    }
  }
  if (rmdir(root) != 0) fail("rmdir", root);
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: floor_files LIST TARGET THREADS\n");
    return 2;
  }
  const char* target = argv[2];
  unsigned threads = (unsigned)parse_count(argv[3]);
  if (threads == 0) threads = 1;
  read_list(argv[1]);
  size_t record_folders = g_folder_count - 1; /* all but the site's own */
  g_parts = record_folders == 0 ? 1 : (threads + record_folders - 1) / record_folders;
  char temporary[PATH_ROOM];
  int length = snprintf(temporary, sizeof temporary, "%s.tmp", target);
  if (length < 0 || length >= PATH_ROOM) {
    errno = ENAMETOOLONG;
    fail("path", target);
  }
  struct stat info;
  int replace = stat(target, &info) == 0;
  make_site(temporary, threads);
  if (replace) {
    if (renameat2(AT_FDCWD, temporary, AT_FDCWD, target, RENAME_EXCHANGE) != 0)
      fail("renameat2", target);
    g_root = temporary; /* now the older site */
    run_threads(threads, remove_files);
    remove_folders(temporary);
  } else if (rename(temporary, target) != 0) {
    fail("rename", target);
  }
  return 0;
}
