// Tests of the descriptor loops against descriptors that take or give less than asked: a
// non-blocking pipe drained slowly, and a FIFO whose writer pauses.
#include "host/fdio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "host/diskfile.h"
#include "host/test_support.h"

namespace host {
namespace {

// Reads fd to its end in small bites with pauses, the pace of a slow terminal.
std::string drainSlowly(int fd) {
    std::string got;
    char buffer[4096];
    for (int round = 0;; ++round) {
        long n = readSome(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
        if (round % 16 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return got;
}

TEST(Fdio, AFullNonBlockingPipeIsWaitedOn) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    std::string bytes(1 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 23);
    std::string got;
    std::thread reader([&] { got = drainSlowly(ends[0]); });
    std::size_t done = 0;
    int error = writeAll(ends[1], bytes, &done);
    close(ends[1]);
    reader.join();
    close(ends[0]);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(done, bytes.size());
    EXPECT_TRUE(got == bytes) << got.size();
}

TEST(DiskFile, AFifoIsReadAtItsWritersPace) {
    TempDirectory dir("fifo");
    std::string path = dir.at("SLOW.TXT");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    int opened_pipe[2];
    ASSERT_EQ(pipe(opened_pipe), 0);
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        int fd = open(path.c_str(), O_WRONLY);
        if (write(opened_pipe[1], "o", 1) != 1) _exit(1);  // the reader may start now
        for (int i = 0; i < 5; ++i) {
            std::string piece = "piece " + std::to_string(i) + "\r\n";
            if (write(fd, piece.data(), piece.size()) < 0) _exit(1);
            usleep(50 * 1000);
        }
        _exit(0);
    }
    OpenedFile opened = openDiskFile(path, DiskOpen::read);
    ASSERT_GE(opened.fd, 0) << opened.error;
    char sync = 0;
    ASSERT_EQ(read(opened_pipe[0], &sync, 1), 1);  // without a writer a FIFO reads as ended
    std::string got;
    char buffer[256];
    for (;;) {
        long n = readSome(opened.fd, buffer, sizeof buffer);
        ASSERT_GE(n, 0) << "errno " << -n;
        if (n == 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    closeDiskFile(opened.fd);
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_EQ(got, "piece 0\r\npiece 1\r\npiece 2\r\npiece 3\r\npiece 4\r\n");
}

}  // namespace
}  // namespace host
