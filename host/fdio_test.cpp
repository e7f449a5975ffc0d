// Tests of the descriptor loops against descriptors that take or give less than asked: a
// non-blocking pipe drained slowly, a FIFO whose writer pauses, reads that gather what comes
// in pieces, a write that gives up on a full pipe instead of hanging, and the wait's answers.
#include "host/fdio.h"

#include <gtest/gtest.h>

#include <cerrno>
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

struct Pipe {
    int read = -1;
    int write = -1;
    explicit Pipe(int flags = 0) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC | flags) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
    void closeWrite() {
        if (write >= 0) close(write);
        write = -1;
    }
    ~Pipe() {
        closeWrite();
        if (read >= 0) close(read);
    }
};

// Writes the pieces one by one, a little apart, then closes the pipe.
std::thread writeInPieces(Pipe& pipe, std::vector<std::string> pieces) {
    return std::thread([&pipe, pieces] {
        for (const std::string& piece : pieces) {
            host::writeAll(pipe.write, piece);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pipe.closeWrite();
    });
}

TEST(FdIo, AFullReadGathersPiecesAndStopsShortOnlyAtTheEnd) {
    Pipe pipe;
    std::thread writer = writeInPieces(pipe, {"abc", "defg", "hij"});
    char buffer[16];
    EXPECT_EQ(host::readFull(pipe.read, buffer, 6), 6);
    EXPECT_EQ(std::string(buffer, 6), "abcdef");
    EXPECT_EQ(host::readFull(pipe.read, buffer, sizeof buffer), 4);  // the end came first
    EXPECT_EQ(std::string(buffer, 4), "ghij");
    EXPECT_EQ(host::readFull(pipe.read, buffer, sizeof buffer), 0);
    writer.join();
    EXPECT_EQ(host::readFull(-1, buffer, sizeof buffer), -EBADF);
}

TEST(FdIo, ReadingToTheEndAppendsEverything) {
    Pipe pipe;
    std::string big(200000, 'x');  // more than a pipe holds and more than one chunk
    std::thread writer = writeInPieces(pipe, {"head ", big, " tail"});
    std::string bytes = "kept ";
    EXPECT_EQ(host::readToEnd(pipe.read, bytes), 0);
    writer.join();
    EXPECT_EQ(bytes, "kept head " + big + " tail");
    host::TempDirectory dir;
    std::string directory = dir.at("");
    int fd = open(directory.c_str(), O_RDONLY | O_CLOEXEC);
    std::string none;
    EXPECT_EQ(host::readToEnd(fd, none), EISDIR);
    close(fd);
}

TEST(FdIo, WritingWhatFitsNeverWaitsOnAFullLine) {
    Pipe pipe(O_NONBLOCK);
    std::string flood(1 << 20, 'y');
    std::size_t put = host::writeWhatFits(pipe.write, flood);  // would hang if it waited
    EXPECT_GT(put, 0u);
    EXPECT_LT(put, flood.size());
    EXPECT_EQ(host::writeWhatFits(pipe.write, "more"), 0u);
}

TEST(FdIo, TheWaitSaysWhichDescriptorIsReadyOrBroken) {
    Pipe quiet;
    Pipe busy;
    host::writeAll(busy.write, "x");
    Pipe closed;
    int gone = closed.read;
    closed.closeWrite();
    close(closed.read);
    closed.read = -1;
    host::Watched watched[] = {{quiet.read}, {busy.read}, {-1}, {gone}};
    EXPECT_EQ(host::waitForInput(watched, 1000), 0);
    EXPECT_FALSE(watched[0].readable || watched[0].failed);
    EXPECT_TRUE(watched[1].readable);
    EXPECT_FALSE(watched[1].failed);
    EXPECT_FALSE(watched[2].readable || watched[2].failed);  // left out
    EXPECT_TRUE(watched[3].failed);                           // not an open descriptor
    host::Watched alone[] = {{quiet.read}};
    EXPECT_EQ(host::waitForInput(alone, 20), 0);  // the time passes
    EXPECT_FALSE(alone[0].readable);
}

}  // namespace
}  // namespace host
