// Tests of running and ending a program: whole runs of a main program under runMain.
#include "console/program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/channels.h"
#include "console/input.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/test_support.h"

namespace console {
namespace {

// Runs small main programs through runMain and compares what they leave behind: the text on the
// captured screen, the last error number and the exit status. The fixture redirects the output
// into a string and supplies a keyboard whose input has ended. Errors, ends and breaks are thrown
// inside the run and dealt with there, so the checks can follow the call. The run state outlives
// runMain, which is why a test with several runs calls resetErrorState between them.
const ModuleDescriptor callbookModule{"CALLBOOK", nullptr};
std::uint16_t lineZero(const CallSite&) { return 0; }
const ModuleDescriptor savemacModule{"SAVEMAC ", lineZero};

}  // namespace
}  // namespace console

// Whole runs of a main program under runMain, with the screen redirected into a string.
namespace console {
namespace {

struct ProgramRun : ::testing::Test {
    CapturedScreen screen;
    ScriptedKeyboard keyboard;  // nothing typed: the input has ended
    std::string& output = screen.bytes;

    void SetUp() override {
        resetErrorState();
        resetScreen(1, 1, true);
        attachCapturedScreen(screen);
        attachScriptedKeyboard(keyboard);
    }
    // The screen and the keyboard are destroyed with the fixture, so both are detached first; a
    // later run must not reach them.
    void TearDown() override {
        attachScreenDevice({});
        attachKeyboard({});
        resetErrorState();
    }

    // The report that an error raised at site gives in this module.
    static std::string reportFor(std::uint16_t n, const CallSite& site,
                                 const ModuleDescriptor& module = callbookModule) {
        return stopReportText(RunTimeError{n, site}, module);
    }
};

TEST_F(ProgramRun, UnhandledErrorPrintsTheStopReportAfterALineEnd) {
    CallSite site = CallSite::current();
    runMain(callbookModule, [&](int) {
        printText("x");
        raiseError(53, site);
    });
    EXPECT_EQ(output, "x" + reportFor(53, site));
}

TEST_F(ProgramRun, EndProgramShowsNothing) {
    runMain(callbookModule, [](int) { endProgram(); });
    EXPECT_EQ(output, "");
    EXPECT_EQ(lastErrorNumber(), 0);
}

TEST_F(ProgramRun, HandlerResumesAtAPlaceAndStaysArmed) {
    std::vector<int> places;
    std::vector<std::uint16_t> seen;
    runMain(savemacModule, [&](int place) {
        places.push_back(place);
        if (place == 0) {
            setErrorHandler([&] {
                seen.push_back(lastErrorNumber());
                seen.push_back(lastErrorNumber());
                // places has one entry at the first error and two at the second, so the handler
                // resumes at place 1 and then at place 2.
                resumeAt(static_cast<int>(places.size()));
            });
            raiseError(53);
        }
        if (place == 1) raiseError(76);  // still armed after resumeAt
        // resumeAt clears the last error before it throws, so place 2 sees 0 and not 76.
        EXPECT_EQ(lastErrorNumber(), 0);
        endProgram();
    });
    EXPECT_EQ(places, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(seen, (std::vector<std::uint16_t>{53, 53, 76, 76}));
    EXPECT_EQ(output, "");
}

TEST_F(ProgramRun, HandlerEndingThroughEndProgramShowsNoReport) {
    runMain(savemacModule, [](int) {
        setErrorHandler([] {
            printNumberLine(static_cast<std::int16_t>(lastErrorNumber()));
            endProgram();
        });
        raiseError(76);
    });
    EXPECT_EQ(output, " 76 \r\n");
}

// runHandler itself catches an error thrown by the handler and reports it at once, so the handler
// is not entered again and the report is for 62, not 53.
TEST_F(ProgramRun, ErrorInsideTheHandlerGoesToTheStopReport) {
    CallSite inner = CallSite::current();
    int handlerRuns = 0;
    runMain(savemacModule, [&](int) {
        setErrorHandler([&] {
            ++handlerRuns;
            raiseError(62, inner);
        });
        raiseError(53);
    });
    EXPECT_EQ(handlerRuns, 1);
    EXPECT_EQ(output, reportFor(62, inner, savemacModule));
}

TEST_F(ProgramRun, DisarmedHandlerTakesNothing) {
    CallSite site = CallSite::current();
    bool ran = false;
    runMain(savemacModule, [&](int) {
        setErrorHandler([&] { ran = true; });
        setErrorHandler({});
        raiseError(53, site);
    });
    EXPECT_FALSE(ran);
    EXPECT_EQ(output, reportFor(53, site, savemacModule));
}

TEST_F(ProgramRun, MisusedResumeAndHandlerEnds) {
    // resumeAt outside a handler raises 20; a handler running past the end raises 19.
    CallSite site = CallSite::current();
    runMain(callbookModule, [&](int) { resumeAt(1, site); });
    EXPECT_EQ(output, reportFor(20, site));
    output.clear();
    // The first report left the state marked as ending, and runMain does not undo that: without
    // the reset the handler would not take 53.
    resetErrorState();
    runMain(savemacModule, [](int) {
        setErrorHandler([] {});
        raiseError(53);
    });
    // Error 19 is raised inside endOfMainProgram, at a site the test cannot name, so the
    // comparison stops before the address.
    EXPECT_NE(output.find("\r\nNo RESUME in line 0 of module SAVEMAC  at address "),
              std::string::npos);
}

TEST_F(ProgramRun, RunTimeFailuresOfCppBecomeErrorsInTheMainProgramAndTheHandler) {
    CallSite statement = CallSite::current();
    runMain(callbookModule, [&](int) {
        // Unwinding has already ended this scope when runConverting catches the bad_alloc, yet
        // error 7 still has to name the statement.
        StatementScope scope(statement);  // the library operation that ran out of memory
        throw std::bad_alloc();
    });
    EXPECT_EQ(output, reportFor(7, statement));
    output.clear();
    resetErrorState();
    runMain(savemacModule, [](int) {
        setErrorHandler([] { throw std::runtime_error("unexpected"); });
        raiseError(53);
    });
    EXPECT_NE(output.find("\r\nInternal error in line 0 of module SAVEMAC  at address "),
              std::string::npos);
}

// A failure while endProgram writes out what is buffered must not pass for a normal end.
TEST_F(ProgramRun, EndProgramReportsAFailedLastWrite) {
    setenv("DOS_DRIVE_D", "/dev", 1);  // D:\FULL is /dev/full: every write finds the disk full
    runMain(callbookModule, [](int) {
        openChannel(1, "D:\\FULL", OpenMode::output);
        // The text stays buffered here; the write fails when endNormally closes the channels,
        // after ProgramEnd has been caught.
        printText(1, "unfinished line");
        endProgram();
    });
    unsetenv("DOS_DRIVE_D");
    EXPECT_EQ(output.find("\r\nDisk full in module CALLBOOK at address "), 0u) << output;
}

TEST_F(ProgramRun, BreakWritesBreakAtTheCursorWithoutLineEnds) {
    runMain(callbookModule, [](int) {
        printText("Name? ab");
        breakProgram();
    });
    // stdinIsConsole and stdoutIsConsole are false in these runs, so endAfterStop returns before
    // its line ends and its wait for a key.
    EXPECT_EQ(output, "Name? ab*Break*");
}

TEST_F(ProgramRun, LibraryErrorsNameTheOutermostStatement) {
    CallSite statement = CallSite::current();
    runMain(callbookModule, [&](int) {
        StatementScope outer(statement);
        StatementScope inner(CallSite::current());
        fail(err::badFileName);
    });
    EXPECT_EQ(output, reportFor(err::badFileName, statement));
}

// The exit status tells the shell how the program ended; the screen shows the same as ever.
TEST_F(ProgramRun, TheExitStatusTellsHowTheProgramEnded) {
    struct Case {
        const char* what;
        std::function<void(int)> main;
        int status;
    };
    // stopStatus passes 1 to 255 through, so 255 stays 255 and 256 becomes 1. A handler that calls
    // endProgram gives 0 although error 76 was raised, because exitStatus still has the value
    // runMain set at the start.
    const Case cases[] = {
        {"endProgram", [](int) { endProgram(); }, 0},
        {"running past the end", [](int) {}, 0},
        {"a stop report", [](int) { raiseError(68); }, 68},
        {"raiseError(0), raised as 5", [](int) { raiseError(0); }, 5},
        {"the highest number", [](int) { raiseError(255); }, 255},
        {"a number no status holds", [](int) { fail(256); }, 1},
        {"a break", [](int) { breakProgram(); }, 130},
        {"the keys ran out at a prompt", [](int) { inputText("", false); }, 130},
        {"the handler resumed, then an end",
         [](int place) {
             setErrorHandler([] { resumeAt(1); });
             if (place == 0) raiseError(53);
             endProgram();
         },
         0},
        {"the handler ended the program", [](int) {
             setErrorHandler([] { endProgram(); });
             raiseError(76);
         },
         0},
        {"an error in the handler", [](int) {
             setErrorHandler([] { raiseError(62); });
             raiseError(53);
         },
         62},
    };
    for (const Case& c : cases) {
        // An earlier case leaves the state marked as ending; without the reset, the case whose
        // handler resumes would stop with 53 instead of ending with 0.
        resetErrorState();
        EXPECT_EQ(runMain(savemacModule, c.main), c.status) << c.what;
    }
}

}  // namespace
}  // namespace console
