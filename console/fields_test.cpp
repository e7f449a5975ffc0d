// Tests of the record line on real files in a private temporary directory: record lines to
// fields and back, the wrong channels, the end of the data, and every truncation of a file.
#include "console/fields.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

#include "console/channels.h"
#include "console/program.h"
#include "console/test_support.h"
#include "host/test_support.h"

namespace console {
namespace {

using namespace std::string_literals;

using Fields = std::vector<std::string>;

struct RecordFiles : testing::Test {
    host::TempDirectory top{"fields"};
    const std::filesystem::path& directory = top.path;
    std::filesystem::path previous = std::filesystem::current_path();

    void SetUp() override {
        std::filesystem::current_path(directory);
        resetErrorState();
    }
    void TearDown() override {
        closeAllChannels();
        std::filesystem::current_path(previous);
    }
    static void writeFile(const std::string& name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static std::string fileBytes(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void openWith(const std::string& bytes) {
        writeFile("RECORDS.TXT", bytes);
        openChannel(1, "RECORDS.TXT", OpenMode::input);
    }
};

// One readFields call: how many fields, and the fields it gives or the error it raises.
struct Call {
    int count;
    // The int is the number of the expected error, such as 62 for input past the end.
    std::variant<Fields, int> result;
};

// The calls of a case run in order on one open channel, so each starts where the one before it
// stopped. In "a"x,y the x after the closing quote is pushed back: the first call gives a, and the
// next, asking for two, gives x and y.
TEST_F(RecordFiles, RecordLinesReadAsFields) {
    struct Case {
        std::string bytes;
        std::vector<Call> calls;
        const char* why;
    };
    // Two spellings here are needed. The text with bytes 0 passes its length, 11, because a plain
    // literal would end at the first of them; and "ab\x1a" stands apart from "cd" because c and d
    // are hex digits and would join the escape.
    const Case cases[] = {
        {"\"a\",\"b,c\",\"\",\"d\"\r\n", {{4, Fields{"a", "b,c", "", "d"}}}, "as written"},
        {"m=echo a,b\r\n", {{1, Fields{"m=echo a"}}, {1, Fields{"b"}}}, "unquoted, split at commas"},
        {"\"a\",\"b\"", {{2, Fields{"a", "b"}}}, "last line without CR LF"},
        {"\"a\",\"b\"\r\n\r\n", {{2, Fields{"a", "b"}}, {2, 62}}, "empty last line"},
        {"\"a\",\"b\"\r\n\"c\",\"d\"\r\n", {{3, Fields{"a", "b", "c"}}, {1, Fields{"d"}}},
         "fields across line ends"},
        {"\"a\"\r\n\x1a\"b\"\r\n", {{1, Fields{"a"}}, {1, 62}}, "byte 26 ends the data"},
        {"ab\x1a" "cd\r\n", {{1, Fields{"ab"}}, {1, 62}}, "byte 26 inside a field"},
        {"\"x\r\ny,\",z\r\n", {{2, Fields{"x\r\ny,", "z"}}}, "quoted CR LF and comma"},
        {std::string("\"a\0b\",c\0d\r\n", 11), {{2, Fields{"ab", "cd"}}}, "bytes 0 dropped"},
        {"  \t a b  ,  \" q \"  ,\r\n", {{3, Fields{"a b", " q ", ""}}}, "trimming"},
        {"a\nb,c\r\n", {{2, Fields{"ab", "c"}}}, "an LF alone does not end a field"},
        {"a\n\rb\r\n", {{1, Fields{"ab"}}, {1, 62}}, "a CR after an LF is dropped"},
        {"a\rb\r", {{2, Fields{"a", "b"}}}, "a CR alone ends a field"},
        {"\"a\"x,y\r\n", {{1, Fields{"a"}}, {2, Fields{"x", "y"}}}, "pushed back after a quote"},
        {"\"abc", {{1, Fields{"abc"}}, {1, 62}}, "the end closes a quoted field"},
        {",,\r\n", {{3, Fields{"", "", ""}}, {1, 62}}, "empty unquoted fields"},
        {"", {{1, 62}}, "empty file"},
        {"   ", {{1, 62}}, "only spaces"},
    };
    for (const Case& c : cases) {
        openWith(c.bytes);
        for (const Call& call : c.calls) {
            if (const Fields* fields = std::get_if<Fields>(&call.result)) {
                EXPECT_EQ(readFields(1, call.count), *fields) << c.why;
            } else {
                EXPECT_EQ(errorOf([&] { readFields(1, call.count); }), std::get<int>(call.result))
                    << c.why;
            }
        }
        // Holds after a failed call too: error 62 leaves the channel at its end. With byte 26 it
        // holds although bytes follow in the file.
        EXPECT_TRUE(atEndOfFile(1)) << c.why;
        closeChannel({1});
    }
}

// A line that a Unix tool wrote ends with an LF alone. After a quoted field's closing quote,
// and the spaces after it, that LF ends the line as CR LF would; everywhere else an LF keeps
// the meaning it had: part of a quoted field, dropped from an unquoted one.
TEST_F(RecordFiles, LoneLineFeedAfterAQuoteEndsTheLine) {
    struct Case {
        std::string bytes;
        std::vector<Call> calls;
        const char* why;
    };
    // Two cases traced: after "a" LF, a second LF opens an unquoted field and is dropped, and the
    // quotes around b are then ordinary characters, so the field is "b" with its quotes. A tab
    // after a closing quote is pushed back and starts a field of its own, which trimming leaves
    // empty.
    const Case cases[] = {
        {"\"a\",\"b\"\n\"c\",\"d\"\n", {{2, Fields{"a", "b"}}, {2, Fields{"c", "d"}}},
         "a file of LF line ends"},
        {"\"Smith\",\"John\"\r\n\"Roe\",\"Rich\"\n\"Later\",\"Pat\"\r\n",
         {{2, Fields{"Smith", "John"}}, {2, Fields{"Roe", "Rich"}}, {2, Fields{"Later", "Pat"}}},
         "one LF line among CR LF lines"},
        {"\"a\"\n", {{1, Fields{"a"}}}, "the LF is the file's last byte"},
        {"\"a\"   \n\"b\"", {{1, Fields{"a"}}, {1, Fields{"b"}}}, "spaces before the LF"},
        {"\"a\"\n,\"b\"\n", {{2, Fields{"a", ""}}, {1, Fields{"b"}}},
         "only the LF is taken: a comma after it begins an empty field"},
        {"\"a\"\n\n\"b\"\n", {{1, Fields{"a"}}, {1, Fields{"\"b\""}}},
         "a second LF is no line end: it starts an unquoted field"},
        {"\"a\"\n\x1a\"b\"\n", {{1, Fields{"a"}}}, "byte 26 after the LF ends the data"},
        {"\"x\ny\",\"z\"\n", {{2, Fields{"x\ny", "z"}}}, "an LF inside quotes is kept"},
        {"a\nb,\"c\"\n", {{2, Fields{"ab", "c"}}}, "an unquoted field still drops the LF"},
        {"\"a\"\t\n", {{1, Fields{"a"}}, {1, Fields{""}}}, "a tab is no blank: pushed back"},
    };
    for (const Case& c : cases) {
        // With one byte of read-ahead no field can stand whole in the buffer, so the byte-by-byte
        // reader does all the work; with 0, the setting the tests leave behind, the one-pass
        // reader gets its turn. Both have to treat the LF alike.
        for (std::size_t readAhead : {std::size_t{1}, std::size_t{0}}) {
            openWith(c.bytes);
            setReadAheadSize(readAhead);
            // std::get throws on an error number, so this table may hold field lists and no
            // errors.
            for (const Call& call : c.calls)
                EXPECT_EQ(readFields(1, call.count), std::get<Fields>(call.result))
                    << c.why << ", read-ahead " << readAhead;
            EXPECT_TRUE(atEndOfFile(1)) << c.why << ", read-ahead " << readAhead;
            closeChannel({1});
        }
    }
    // The size is set without naming a channel and would stay for the tests that follow.
    setReadAheadSize(0);
}

TEST_F(RecordFiles, AtEndOfFileConsumesNothing) {
    openWith("\"a\",b\r\n");
    EXPECT_FALSE(atEndOfFile(1));
    EXPECT_FALSE(atEndOfFile(1));
    // Had a check taken the opening quote, the first field would read as a" instead of a.
    EXPECT_EQ(readFields(1, 2), (Fields{"a", "b"}));
    EXPECT_TRUE(atEndOfFile(1));
}

TEST_F(RecordFiles, WrittenLinesAreExactAndReadBack) {
    // None of the values holds a double quote: writeFields puts values out unchanged, and on
    // reading the next quote closes the field.
    const Fields values{"a", "b,c", "", "d"};
    openChannel(2, "OUT.TXT", OpenMode::output);
    writeFields(2, values);
    writeFields(2, {"O'Brien, Pat", "  spaced  "});
    closeChannel({2});
    EXPECT_EQ(fileBytes("OUT.TXT"), "\"a\",\"b,c\",\"\",\"d\"\r\n\"O'Brien, Pat\",\"  spaced  \"\r\n");
    openChannel(2, "OUT.TXT", OpenMode::append);
    writeFields(2, {"e"});
    closeChannel({2});
    openChannel(1, "OUT.TXT", OpenMode::input);
    EXPECT_EQ(readFields(1, 4), values);
    // Three fields from two lines: the second line gives two, the appended one gives e.
    EXPECT_EQ(readFields(1, 3), (Fields{"O'Brien, Pat", "  spaced  ", "e"}));
    EXPECT_TRUE(atEndOfFile(1));
}

TEST_F(RecordFiles, LongFieldsAndManyRecordsCrossTheReadAhead) {
    Fields values;
    // Lengths go 0, 7, 14 up to 1498 and start again at 5, some 186,000 bytes in all, well past
    // one read-ahead. The letter changes from value to value, so a field that is cut, joined to
    // its neighbour or out of place shows up.
    for (std::size_t i = 0; i < 300; ++i) values.push_back(std::string(i * 7 % 1500, char('a' + i % 26)));
    openChannel(2, "MANY.TXT", OpenMode::output);
    // The 300 values divide evenly by three, which keeps i + 2 inside the vector.
    for (std::size_t i = 0; i < values.size(); i += 3)
        writeFields(2, {values[i], values[i + 1], values[i + 2]});
    closeChannel({2});
    std::string bytes = fileBytes("MANY.TXT");
    // The same fields unquoted, and a byte 26 deep in the file ending the data there.
    std::string unquoted;
    // The values are free of blanks and commas, so trimming and splitting leave them whole; the
    // empty first value becomes a bare CR LF and still counts as a field.
    for (const std::string& v : values) unquoted += v + "\r\n";
    writeFile("PLAIN.TXT", unquoted + "\x1a" + unquoted);

    openChannel(1, "MANY.TXT", OpenMode::input);
    EXPECT_EQ(readFields(1, static_cast<int>(values.size())), values);
    EXPECT_TRUE(atEndOfFile(1));
    openChannel(3, "PLAIN.TXT", OpenMode::input);
    EXPECT_EQ(readFields(3, static_cast<int>(values.size())), values);
    // The second copy after byte 26 has to stay unseen.
    EXPECT_TRUE(atEndOfFile(3));
}

TEST_F(RecordFiles, WrongChannelsRaiseTheirErrors) {
    writeFile("IN.TXT", "\"a\"\r\n");
    openChannel(1, "IN.TXT", OpenMode::input);
    openChannel(2, "OUT.TXT", OpenMode::output);
    openChannel(3, "APP.TXT", OpenMode::append);
    struct Case {
        std::function<void()> operation;
        int error;
        const char* why;
    };
    // The channel is looked up before its mode is tested, so one that is not open gives 52
    // whatever the operation. For a channel open for writing, readFields reports 62 but
    // atEndOfFile reports 54.
    const Case cases[] = {
        {[] { readFields(9, 1); }, 52, "readFields, not open"},
        {[] { writeFields(9, {"a"}); }, 52, "writeFields, not open"},
        {[] { atEndOfFile(9); }, 52, "atEndOfFile, not open"},
        {[] { readFields(0, 1); }, 52, "channel 0"},
        {[] { writeFields(1, {"a"}); }, 54, "writeFields on input"},
        {[] { readFields(2, 1); }, 62, "readFields on output"},
        {[] { readFields(3, 1); }, 62, "readFields on append"},
        {[] { atEndOfFile(2); }, 54, "atEndOfFile on output"},
        {[] { atEndOfFile(3); }, 54, "atEndOfFile on append"},
    };
    for (const Case& c : cases) EXPECT_EQ(errorOf(c.operation), c.error) << c.why;
    EXPECT_EQ(readFields(1, 1), Fields{"a"});  // the refusals took nothing from the file
}

TEST_F(RecordFiles, ErrorsNameTheCallersLine) {
    openChannel(2, "OUT.TXT", OpenMode::output);
    // Passed by hand, so the expected line differs from that of the call itself: an error that
    // named the readFields line below would not match.
    CallSite here = CallSite::current();
    try {
        readFields(2, 1, here);
        // Reached when readFields raises nothing, which would otherwise pass unnoticed.
        FAIL();
    } catch (const RunTimeError& error) {
        EXPECT_EQ(error.site.line(), here.line());
    }
}

TEST_F(RecordFiles, EveryTruncationReadsAsFieldsOrRaises62) {
    const std::string full =
        "\"Smith\",\"John\",\"206\",\"555-1234\"\r\n"
        "\"O'Neil, Jr\",\"Ann\",\"\",\"555-0000\"\r\n"
        "unquoted, fields ,\"mixed\"  x,\r\n"
        "\"embedded\r\nline\",\"a\"\n\"b\",c\n\rd\r\n\r\n";
    // Length 0 ends at once with no record and no error. The full text gives four records; the
    // fifth call gets cd and an empty field, then meets the end and raises 62.
    for (std::size_t length = 0; length <= full.size(); ++length) {
        openWith(full.substr(0, length));
        std::size_t records = 0;
        int error = 0;
        try {
            // The bound on records stops the loop should a read succeed without moving forward.
            while (!atEndOfFile(1) && records <= full.size()) {
                ASSERT_EQ(readFields(1, 4).size(), 4u);
                ++records;
            }
        } catch (const RunTimeError& e) {
            error = e.errorNumber;
        }
        EXPECT_TRUE(error == 0 || error == 62) << length;
        EXPECT_LE(records, 5u) << length;
        closeChannel({1});
    }
}

// What a reader sees of a file: the fields of each call, counts 1 to 4 in turn, or the error.
std::vector<std::string> readingOf(Channel channel) {
    std::vector<std::string> seen;
    // The counts run 1, 2, 3, 4, 1 and so on, so calls begin and end in the middle of lines as
    // well as at their ends.
    for (int count = 1; !atEndOfFile(channel); count = count % 4 + 1) {
        std::string line;
        try {
            // The brackets keep field bounds visible: a and b give [a][b], where ab gives [ab].
            for (const std::string& field : readFields(channel, count)) line += "[" + field + "]";
        } catch (const RunTimeError& error) {
            line = "error " + std::to_string(error.errorNumber);
        }
        seen.push_back(line);
        // A reader that stands still would otherwise loop for good.
        if (seen.size() > 1000) break;
    }
    return seen;
}

// The bytes with every CR LF made an LF alone, as a Unix tool ends its lines.
std::string withLineFeedEnds(std::string bytes) {
    // The search starts over after each erase, so CR CR LF loses both its CRs. A CR with no LF
    // behind it stays, and a CR LF inside quotes is changed like the others.
    for (std::size_t at; (at = bytes.find("\r\n")) != std::string::npos;) bytes.erase(at, 1);
    return bytes;
}

// The one-pass reader of usual fields against the byte-by-byte one, which alone runs with a
// one-byte read-ahead: every size puts the edges of the read-ahead at other places.
TEST_F(RecordFiles, EveryReadAheadSizeReadsTheSame) {
    const std::string usual =
        "\"Smith\",\"John\",\"206\",\"5551234\"\r\n\"\",\"\",\"\",\"\"\r\n"
        "\"a long field, longer than the sixty-four bytes that one quote mask covers\",\"x\"\r\n"
        " \"spaced\" ,\"b\"  \r\n\"cr\"\r\"lf\"\n\"x\"y,\"q\"\r\r\n\"line\r\nin\",\"\"\r\n"
        "plain,  trimmed  ,\"mixed\"\r\n\"a\",\"b\",\"c\",\"d\"\r\n\"open at the end";
    const std::string files[] = {
        usual,
        usual + usual,
        "\"nul\0in\",\"b\"\r\n"s + usual + "\"end\x1amark\",\"z\"\r\n" + usual,
        usual + "\"x\"\r\n\x1a\"after\"\r\n",
        withLineFeedEnds(usual),
        usual + withLineFeedEnds(usual) + usual,
    };
    for (const std::string& bytes : files) {
        openWith(bytes);
        setReadAheadSize(1);
        const std::vector<std::string> expected = readingOf(1);
        closeChannel({1});
        ASSERT_GT(expected.size(), 10u);
        for (std::size_t size : {std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{7},
                                 std::size_t{16}, std::size_t{63}, std::size_t{64},
                                 std::size_t{65}, std::size_t{66}, std::size_t{67},
                                 std::size_t{100}, std::size_t{0}}) {
            openWith(bytes);
            setReadAheadSize(size);
            EXPECT_EQ(readingOf(1), expected) << "read-ahead " << size;
            closeChannel({1});
        }
        setReadAheadSize(0);
    }
}

// What readFieldViews gives for a file, counts 1 to 4 in turn as in readingOf, each view
// copied before the next read.
std::vector<std::string> viewingOf(Channel channel, FieldViews& record) {
    std::vector<std::string> seen;
    for (int count = 1; !atEndOfFile(channel); count = count % 4 + 1) {
        std::string line;
        try {
            readFieldViews(channel, count, record);
            EXPECT_EQ(record.fields.size(), static_cast<std::size_t>(count));
            // Each view is copied here because the next round's atEndOfFile or read may refill the
            // buffer under it.
            for (std::string_view field : record.fields) line += "[" + std::string(field) + "]";
        } catch (const RunTimeError& error) {
            // After an error the record can hold views of an unfinished attempt, so the number
            // alone is noted.
            line = "error " + std::to_string(error.errorNumber);
        }
        seen.push_back(line);
        if (seen.size() > 1000) break;
    }
    return seen;
}

// Views give what readFields gives, wherever the read-ahead's edges fall and whichever reader
// runs: the one-pass views, or the byte-by-byte reader behind them.
TEST_F(RecordFiles, ViewsReadAsFieldsDo) {
    const std::string usual =
        "\"Smith\",\"John\",\"206\",\"5551234\"\r\n\"\",\"\",\"\",\"\"\r\n"
        "\"a long field, longer than the sixty-four bytes that one quote mask covers\",\"x\"\r\n"
        " \"spaced\" ,\"b\"  \r\n\"cr\"\r\"lf\"\n\"x\"y,\"q\"\r\r\n\"line\r\nin\",\"\"\r\n"
        "plain,  trimmed  ,\"mixed\"\r\n\"Roe\",\"Rich\",\"415\",\"5552222\"\n\"a\"\t\n\"b\"\n\n"
        "\"a\",\"b\",\"c\",\"d\"\r\n\"open at the end";
    const std::string files[] = {
        usual,
        "\"nul\0in\",\"b\"\r\n"s + usual + "\"end\x1amark\",\"z\"\r\n" + usual,
        usual + "\"x\"\r\n\x1a\"after\"\r\n",
        withLineFeedEnds(usual) + usual,
    };
    FieldViews record;  // reused across files, as a reader would
    for (const std::string& bytes : files) {
        openWith(bytes);
        setReadAheadSize(1);
        const std::vector<std::string> expected = readingOf(1);
        closeChannel({1});
        for (std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{64},
                                 std::size_t{66}, std::size_t{67}, std::size_t{100},
                                 std::size_t{0}}) {
            openWith(bytes);
            setReadAheadSize(size);
            EXPECT_EQ(viewingOf(1, record), expected) << "read-ahead " << size;
            closeChannel({1});
        }
        setReadAheadSize(0);
    }
}

// The lines that callbook writes, and lines ended by an LF alone, are seen where they stand:
// nothing is built for them, so a search copies only what it keeps. (The file fits in one
// read-ahead: a record across its edge is built.)
TEST_F(RecordFiles, UsualRecordsAreViewedInPlace) {
    std::string bytes;
    // Every third record ends with LF alone, starting with the first; the whole comes to 33,446
    // bytes.
    for (int i = 0; i < 1000; ++i)
        bytes += "\"Last" + std::to_string(i) + "\",\"First\",\"206\",\"555" + std::to_string(i) +
                 (i % 3 == 0 ? "\"\n" : "\"\r\n");
    openWith(bytes);
    FieldViews record;
    for (int i = 0; i < 1000; ++i) {
        // More than a check: the one-pass reader looks at what the buffer already holds and does
        // not fill it, so the peek made here sees to it that the first record can be viewed in
        // place.
        ASSERT_FALSE(atEndOfFile(1));
        readFieldViews(1, 4, record);
        ASSERT_EQ(record.fields[0], "Last" + std::to_string(i));
        EXPECT_EQ(record.fields[3], "555" + std::to_string(i));
    }
    EXPECT_TRUE(atEndOfFile(1));
    ASSERT_LT(bytes.size(), std::size_t{64 * 1024});
    // One look at the end covers all 1000 records: a single fallback would have resized built to
    // 4, and nothing here shrinks it again.
    EXPECT_TRUE(record.built.empty());
}

// A byte after a closing quote is given back to the reader and begins the next field; the
// one-pass readers must take it from there too, not from the read-ahead behind it.
TEST_F(RecordFiles, APushedBackByteBeginsTheNextFieldForEveryReader) {
    const std::string files[] = {
        "\"a\"x\"b\",\"c\"\r\n\"d\",\"e\",\"f\",\"g\"\r\n",
        "\"a\"x\r\n\"b\",\"c\"\r\n\"d\",\"e\",\"f\"\r\n",
        "\"Smith\" J,\"John\",\"206\",\"5551234\"\r\n\"q\"\r\n",
    };
    FieldViews record;
    for (const std::string& bytes : files) {
        openWith(bytes);
        setReadAheadSize(1);
        const std::vector<std::string> expected = readingOf(1);
        closeChannel({1});
        for (std::size_t size : {std::size_t{7}, std::size_t{64}, std::size_t{0}}) {
            openWith(bytes);
            setReadAheadSize(size);
            EXPECT_EQ(readingOf(1), expected) << bytes << " read-ahead " << size;
            closeChannel({1});
            openWith(bytes);
            setReadAheadSize(size);
            EXPECT_EQ(viewingOf(1, record), expected) << bytes << " read-ahead " << size;
            closeChannel({1});
        }
        setReadAheadSize(0);
    }
}

TEST_F(RecordFiles, ViewsRaiseWhatReadFieldsRaises) {
    writeFile("IN.TXT", "\"a\"\r\n");
    openChannel(1, "IN.TXT", OpenMode::input);
    openChannel(2, "OUT.TXT", OpenMode::output);
    FieldViews record;
    EXPECT_EQ(errorOf([&] { readFieldViews(9, 1, record); }), 52);
    EXPECT_EQ(errorOf([&] { readFieldViews(2, 1, record); }), 62);
    // The one field there is viewed first, but two are wanted, so the position stays put;
    // readFields then starts again at a and raises 62 on the second field.
    EXPECT_EQ(errorOf([&] { readFieldViews(1, 2, record); }), 62);  // past the end
}

}  // namespace
}  // namespace console
