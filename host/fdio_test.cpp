// fdio_test.cpp: the descriptor loops on pipes: reads that gather what comes in pieces,
// a write that gives up on a full pipe instead of hanging, and the wait's answers.
#include "host/fdio.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "host/test_support.h"

namespace {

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
