/* Says when anyone opens a file: prints "watching" once the watch is set, then "opened" for
 * every open of the path, until it is killed. */
#include <stdio.h>
#include <sys/inotify.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const int fd = inotify_init();
    if (fd < 0 || inotify_add_watch(fd, argv[1], IN_OPEN) < 0) return 1;
    puts("watching");
    fflush(stdout);
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return 1;
        for (char* p = buf; p < buf + n;) {
            const struct inotify_event* e = (const struct inotify_event*)p;
            if (e->mask & IN_OPEN) puts("opened");
            p += sizeof *e + e->len;
        }
        fflush(stdout);
    }
}
