// Tests of the table that turns the host's refusals into error numbers.
#include "console/fileerrors.h"

#include <gtest/gtest.h>

#include "host/test_support.h"

#include <cerrno>
#include <cstdlib>

namespace console {
namespace {

class FileErrorTest : public ::testing::Test {
protected:
    host::TempDirectory top{"fileerrors"};
    std::string dir = top.path.string();
};

TEST_F(FileErrorTest, RefusalsMapToErrorNumbers) {
    using A = FileAction;
    struct Case {
        int err;
        A action;
        std::uint16_t number;
    };
    // With no path, ENOENT never counts as a missing directory, so openOutput falls through to 67.
    // EOVERFLOW has no row in the table and shows the default number of four actions.
    const Case cases[] = {
        {ENOENT, A::openInput, 53},   {ENOENT, A::openOutput, 67}, {ENOENT, A::removeFile, 53},
        {ENOTDIR, A::openInput, 76},  {ENOTDIR, A::openAppend, 76},
        {EACCES, A::openInput, 75},   {EPERM, A::openOutput, 75},  {EACCES, A::renameFile, 58},
        {EISDIR, A::openInput, 75},   {EISDIR, A::openOutput, 75},
        {EROFS, A::openOutput, 70},   {EROFS, A::removeFile, 70},  {ETXTBSY, A::openOutput, 70},
        {ENOSPC, A::writeData, 61},   {ENOSPC, A::openOutput, 67}, {EDQUOT, A::writeData, 61},
        {EMFILE, A::openInput, 67},   {ENFILE, A::openAppend, 67},
        {EIO, A::openInput, 57},      {EIO, A::writeData, 57},
        {EXDEV, A::renameFile, 74},   {EEXIST, A::renameFile, 58},
        {ENOMEM, A::openInput, 7},
        {EOVERFLOW, A::openInput, 53}, {EOVERFLOW, A::openOutput, 67},
        {EOVERFLOW, A::openAppend, 75}, {EOVERFLOW, A::renameFile, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorNumberFor(c.err, c.action), c.number)
            << c.err << " " << static_cast<int>(c.action);
    // A missing entry is a missing directory when the level above it is not there.
    EXPECT_EQ(errorNumberFor(ENOENT, A::openInput, dir + "/NOFILE"), 53);
    // NODIR is never created, so the same ENOENT that gave 53 above now gives 76.
    EXPECT_EQ(errorNumberFor(ENOENT, A::openInput, dir + "/NODIR/NOFILE"), 76);
    EXPECT_EQ(errorNumberFor(ENOENT, A::renameFile, dir + "/NODIR/NOFILE"), 76);
}

}  // namespace
}  // namespace console
