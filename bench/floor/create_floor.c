/* The start-up floor: a static program that only creates one file and writes a
 * few bytes into it, as a three-property run of genzov does at least.
 * Usage: create_floor OUTPUT */
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    static const char bytes[] = "name=a\0type=c\0vendor=b\0";
    if (argc != 2) {
        return 2;
    }
    int fd = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, bytes, sizeof bytes - 1) != (ssize_t)(sizeof bytes - 1) || close(fd) != 0) {
        return 1;
    }
    return 0;
}
