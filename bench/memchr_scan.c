/* memchr_scan.c: the least a search of a contacts file can do, as a yardstick for callbook's
 * search in bench/search_bench.py. Maps the file and, for each record line, compares the first
 * two quoted fields (last and first name) with the name, a to z without case, finding the
 * quotes and the line end with memchr; prints how many records match. Assumes the lines that
 * callbook writes ("last","first","area","number" and a line end) and checks nothing else.
 *
 *     memchr_scan NAME FILE
 */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static int sameName(const char *from, const char *to, const char *name, size_t length) {
    return (size_t)(to - from) == length && strncasecmp(from, name, length) == 0;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fputs("usage: memchr_scan NAME FILE\n", stderr);
        return 2;
    }
    const char *name = argv[1];
    size_t length = strlen(name);
    int fd = open(argv[2], O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        perror(argv[2]);
        return 1;
    }
    long matches = 0;
    if (st.st_size > 0) {
        const char *data = mmap(NULL, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED) {
            perror("mmap");
            return 1;
        }
        madvise((void *)data, (size_t)st.st_size, MADV_SEQUENTIAL);
        const char *p = data, *end = data + st.st_size;
        while (p < end) {
            const char *lineEnd = memchr(p, '\n', (size_t)(end - p));
            if (lineEnd == NULL) lineEnd = end;
            const char *open1 = memchr(p, '"', (size_t)(lineEnd - p));
            const char *close1 = open1 ? memchr(open1 + 1, '"', (size_t)(lineEnd - open1 - 1)) : NULL;
            if (close1 != NULL) {
                const char *open2 = close1 + 2 < lineEnd ? close1 + 2 : NULL;
                const char *close2 = open2 && *open2 == '"'
                    ? memchr(open2 + 1, '"', (size_t)(lineEnd - open2 - 1)) : NULL;
                if (sameName(open1 + 1, close1, name, length) ||
                    (close2 != NULL && sameName(open2 + 1, close2, name, length)))
                    ++matches;
            }
            p = lineEnd + 1;
        }
    }
    printf("%ld\n", matches);
    return 0;
}
