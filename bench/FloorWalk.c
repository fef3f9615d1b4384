/* The floor a scan is measured against: a plain walk that makes only the system calls a scan
 * cannot do without, on as many threads as the scan walks with.
 *
 *   morvane_floor_walk --calls read|stat [--threads N] ROOT...
 *
 * Per folder: openat (relative to its parent's descriptor), getdents64 until the end, close.
 * Per file, `read` (a first scan): openat, statx on the descriptor, one read of 4 KiB, close.
 * Per file, `stat` (a rescan): one statx by name relative to the folder's descriptor.
 *
 * It passes over what a scan passes over by name (hidden names, the pruned folder names, the
 * database suffixes) and symbolic links, so it reaches the files a scan examines, and prints how
 * many folders and files it reached. Its threads run at the niceness of a scan's walk threads,
 * so that other work on the machine slows both alike. Nothing is written anywhere.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

enum {
    listing_bytes = 32 * 1024, /* what one getdents64 call may fill */
    header_bytes = 4096,       /* a scan reads at most this much of a file */
    walk_niceness = 10,        /* the niceness of a scan's walk threads */
    max_threads = 1024,
};

static const unsigned statx_mask =
    STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME | STATX_INO | STATX_CTIME;

static const char* const skipped_names[] = {"Caches",  "node_modules", ".Trash", "DerivedData",
                                            ".git",    "CloudStorage", "Biome",  "Mobile Documents",
                                            "Homebrew"};
static const char* const skipped_suffixes[] = {".db",      ".db-wal",     ".db-shm",
                                               ".wal",     ".shm",        ".sqlite",
                                               ".sqlite3", ".sqlite-wal", ".sqlite-shm"};

struct linux_dirent64 {
    unsigned long long d_ino;
    long long d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

/* Folders opened and waiting to be listed, taken last in, first out (depth first, which keeps
 * few of them open at once). */
struct work {
    pthread_mutex_t lock;
    pthread_cond_t changed;
    int* folders;
    size_t count, capacity;
    unsigned busy; /* threads listing a folder, which may add more */
    int by_stat;
    atomic_llong folders_listed, files_reached;
};

static int is_skipped_name(const char* name) {
    if (name[0] == '.') return 1;
    for (size_t i = 0; i < sizeof skipped_names / sizeof *skipped_names; ++i)
        if (strcmp(name, skipped_names[i]) == 0) return 1;
    return 0;
}

static int has_skipped_suffix(const char* name) {
    const size_t length = strlen(name);
    for (size_t i = 0; i < sizeof skipped_suffixes / sizeof *skipped_suffixes; ++i) {
        const size_t suffix = strlen(skipped_suffixes[i]);
        if (suffix > length) continue;
        if (strcasecmp(name + length - suffix, skipped_suffixes[i]) == 0) return 1;
    }
    return 0;
}

static void push_folders(struct work* work, const int* fds, size_t n) {
    if (n == 0) return;
    pthread_mutex_lock(&work->lock);
    if (work->count + n > work->capacity) {
        work->capacity = (work->count + n) * 2;
        work->folders = realloc(work->folders, work->capacity * sizeof *work->folders);
        if (!work->folders) {
            perror("morvane_floor_walk");
            exit(1);
        }
    }
    memcpy(work->folders + work->count, fds, n * sizeof *fds);
    work->count += n;
    pthread_cond_broadcast(&work->changed);
    pthread_mutex_unlock(&work->lock);
}

/* The next folder, or -1 once no folder is left and none is being listed. */
static int take_folder(struct work* work, int finished_one) {
    pthread_mutex_lock(&work->lock);
    if (finished_one) --work->busy;
    while (work->count == 0 && work->busy > 0) pthread_cond_wait(&work->changed, &work->lock);
    int fd = -1;
    if (work->count > 0) {
        fd = work->folders[--work->count];
        ++work->busy;
    } else {
        pthread_cond_broadcast(&work->changed);
    }
    pthread_mutex_unlock(&work->lock);
    return fd;
}

static void read_file(int folder, const char* name) {
    const int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct statx info;
    char header[header_bytes];
    if (statx(fd, "", AT_EMPTY_PATH, statx_mask, &info) == 0 && S_ISREG(info.stx_mode))
        (void)!read(fd, header, sizeof header);
    close(fd);
}

static void stat_file(int folder, const char* name) {
    struct statx info;
    (void)statx(folder, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, statx_mask, &info);
}

/* The type of an entry the listing did not tell. */
static unsigned char looked_up_type(int folder, const char* name) {
    struct statx info;
    if (statx(folder, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &info) != 0)
        return DT_UNKNOWN;
    if (S_ISDIR(info.stx_mode)) return DT_DIR;
    if (S_ISREG(info.stx_mode)) return DT_REG;
    return DT_UNKNOWN;
}

struct subfolders {
    int* fds;
    size_t count, capacity;
};

static void keep_subfolder(struct subfolders* subfolders, int fd) {
    if (subfolders->count == subfolders->capacity) {
        subfolders->capacity = subfolders->capacity ? subfolders->capacity * 2 : 16;
        subfolders->fds = realloc(subfolders->fds, subfolders->capacity * sizeof(int));
        if (!subfolders->fds) {
            perror("morvane_floor_walk");
            exit(1);
        }
    }
    subfolders->fds[subfolders->count++] = fd;
}

static void list_folder(struct work* work, int folder, char* buffer,
                        struct subfolders* subfolders) {
    long long files = 0;
    subfolders->count = 0;
    for (;;) {
        const long filled = syscall(SYS_getdents64, folder, buffer, listing_bytes);
        if (filled <= 0) break;
        for (long offset = 0; offset < filled;) {
            const struct linux_dirent64* entry = (const void*)(buffer + offset);
            offset += entry->d_reclen;
            const char* name = entry->d_name;
            if (is_skipped_name(name)) continue;
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) type = looked_up_type(folder, name);
            if (type == DT_DIR) {
                const int fd =
                    openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (fd >= 0) keep_subfolder(subfolders, fd);
            } else if (type == DT_REG && !has_skipped_suffix(name)) {
                ++files;
                if (work->by_stat)
                    stat_file(folder, name);
                else
                    read_file(folder, name);
            }
        }
    }
    close(folder);
    push_folders(work, subfolders->fds, subfolders->count);
    atomic_fetch_add(&work->folders_listed, 1);
    atomic_fetch_add(&work->files_reached, files);
}

static void* walk_thread(void* argument) {
    struct work* work = argument;
    (void)setpriority(PRIO_PROCESS, (id_t)gettid(), walk_niceness);
    char* buffer = malloc(listing_bytes);
    struct subfolders subfolders = {0};
    if (!buffer) return NULL;
    int fd = take_folder(work, 0);
    while (fd >= 0) {
        list_folder(work, fd, buffer, &subfolders);
        fd = take_folder(work, 1);
    }
    free(subfolders.fds);
    free(buffer);
    return NULL;
}

/* Deep trees keep many folders open while their siblings wait. */
static void allow_all_descriptors(void) {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    limit.rlim_cur = limit.rlim_max;
    (void)setrlimit(RLIMIT_NOFILE, &limit);
}

static int usage(void) {
    fputs("usage: morvane_floor_walk --calls read|stat [--threads N] ROOT...\n", stderr);
    return 2;
}

int main(int argc, char** argv) {
    struct work work = {.lock = PTHREAD_MUTEX_INITIALIZER, .changed = PTHREAD_COND_INITIALIZER};
    long threads = sysconf(_SC_NPROCESSORS_ONLN);
    int calls_given = 0, first_root = argc;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--calls") == 0 && i + 1 < argc) {
            ++i;
            if (strcmp(argv[i], "stat") != 0 && strcmp(argv[i], "read") != 0) return usage();
            work.by_stat = strcmp(argv[i], "stat") == 0;
            calls_given = 1;
        } else if (strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            char* end = NULL;
            threads = strtol(argv[++i], &end, 10);
            if (*end != '\0' || threads < 0 || threads > max_threads) return usage();
            if (threads == 0) threads = sysconf(_SC_NPROCESSORS_ONLN);
        } else {
            first_root = i;
            break;
        }
    }
    if (!calls_given || first_root == argc || threads < 1) return usage();
    allow_all_descriptors();
    for (int i = first_root; i < argc; ++i) {
        const int fd = open(argv[i], O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            fprintf(stderr, "morvane_floor_walk: cannot open %s: %s\n", argv[i], strerror(errno));
            return 1;
        }
        push_folders(&work, &fd, 1);
    }
    pthread_t helpers[max_threads];
    long started = 0;
    for (; started < threads - 1; ++started)
        if (pthread_create(&helpers[started], NULL, walk_thread, &work) != 0) break;
    walk_thread(&work);
    for (long i = 0; i < started; ++i) pthread_join(helpers[i], NULL);
    printf("%lld folders, %lld files on %ld threads\n", (long long)work.folders_listed,
           (long long)work.files_reached, started + 1);
    return 0;
}
