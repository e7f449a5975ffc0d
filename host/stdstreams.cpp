// stdstreams.cpp: /dev/null in the place of a closed standard stream.
#include "host/stdstreams.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace host {

void openClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open gives the lowest free number, which is this one: the ones below are open.
        int opened = open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

}  // namespace host
