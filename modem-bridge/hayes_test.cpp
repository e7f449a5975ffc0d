// hayes_test.cpp: command lines typed into a fresh modem and every byte it answers; dial
// strings and the requests they make; dials that end, fail and are aborted.
#include "modem-bridge/hayes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using modembridge::DialEnd;
using modembridge::DialRequest;
using modembridge::ModemState;

struct Typed {
    std::string text;                // all that went back to the client
    std::vector<DialRequest> dials;  // the dials started, in order
    int aborts = 0;
};

Typed type(ModemState& modem, const std::string& bytes) {
    Typed typed;
    for (char byte : bytes) {
        modembridge::ModemReply reply = modembridge::feedModem(modem, byte);
        typed.text += reply.text;
        if (reply.dial) typed.dials.push_back(*reply.dial);
        if (reply.dialAborted) ++typed.aborts;
    }
    return typed;
}

ModemState fresh() {
    ModemState modem = modembridge::freshModem();
    modem.version = "1.2.3";
    return modem;
}

const std::string ok = "\r\nOK\r\n";
const std::string error = "\r\nERROR\r\n";
const std::string noCarrier = "\r\nNO CARRIER\r\n";
const std::string callbookBlanks(14, ' ');

TEST(Hayes, AnswersToCommandLines) {
    struct Case {
        std::string typed;
        std::string answered;
    } cases[] = {
        {"AT\r", "AT\r" + ok},
        {"at\r", "at\r" + ok},
        {"aT\r", "aT\r" + ok},
        {"ATZ\r", "ATZ\r" + ok},
        {"ATE0\rAT\r", "ATE0\r" + ok + ok},  // the line that turns echo off is still echoed
        {"ATE0\rATE1\rAT\r", "ATE0\r" + ok + ok + "AT\r" + ok},
        {"ATS7=30\rATS7?\r", "ATS7=30\r" + ok + "ATS7?\r\r\n030\r\n" + ok},
        {"ATS7?\r", "ATS7?\r\r\n060\r\n" + ok},                       // the default
        {"ATS7=9S7?S0?\r", "ATS7=9S7?S0?\r\r\n009\r\n\r\n000\r\n" + ok},  // several queries
        {"ATS7=45Z\rATS7?\r", "ATS7=45Z\r" + ok + "ATS7?\r\r\n060\r\n" + ok},  // Z resets
        {"ATS7=45&F\rATS7?\r", "ATS7=45&F\r" + ok + "ATS7?\r\r\n060\r\n" + ok},
        {"ATS7=255\r", "ATS7=255\r" + ok},
        {"ATS7=256\r", "ATS7=256\r" + error},
        {"ATS256?\r", "ATS256?\r" + error},
        {"ATS7\r", "ATS7\r" + error},
        {"ATS=3\r", "ATS=3\r" + error},
        {"ATG\r", "ATG\r" + error},           // unknown
        {"AT&Q\r", "AT&Q\r" + error},         // unknown
        {"ATE2\r", "ATE2\r" + error},         // a known command, a value it does not take
        {"ATE0G\rAT\r", "ATE0G\r" + error + ok},  // what ran before the error stays done
        {"ATH\rATH0\rATH1\r", "ATH\r" + ok + "ATH0\r" + ok + "ATH1\r" + ok},
        {"AT E0 V1\r", "AT E0 V1\r" + ok},  // blanks between commands
        // Blanks within a command count for nothing either.
        {"AT S 7 = 4 5\rATS7?\r", "AT S 7 = 4 5\r" + ok + "ATS7?\r\r\n045\r\n" + ok},
        {"AT S7 ? &K 3 E 1\r", "AT S7 ? &K 3 E 1\r\r\n060\r\n" + ok},
        // What other diallers send: flow control, profiles, error control, long space,
        // speed, and the extended commands, with ';' between them or not.
        {"AT&F&C1&D2&K3\r", "AT&F&C1&D2&K3\r" + ok},
        {"AT&K0&K6&W&W1&V&V1&Y&Y3\r", "AT&K0&K6&W&W1&V&V1&Y&Y3\r" + ok},
        {"AT\\N\\N3\\N7Y0Y1JJ1\r", "AT\\N\\N3\\N7Y0Y1JJ1\r" + ok},
        {"AT+GMI+GMM;+GMR;+GCAP\r", "AT+GMI+GMM;+GMR;+GCAP\r" + ok},
        {"AT+MS?\r", "AT+MS?\r" + ok},
        {"ATQ0 V1 E1 S0=0 &C1 &D2 +FCLASS=0\r", "ATQ0 V1 E1 S0=0 &C1 &D2 +FCLASS=0\r" + ok},
        {"AT+FCLASS?;+FCLASS=?\r", "AT+FCLASS?;+FCLASS=?\r\r\n0\r\n\r\n0\r\n" + ok},
        // Forms that are not offered.
        {"AT&K7\r", "AT&K7\r" + error},
        {"AT\\N8\r", "AT\\N8\r" + error},
        {"AT\\Q\r", "AT\\Q\r" + error},
        {"AT+FCLASS=1\r", "AT+FCLASS=1\r" + error},  // fax is not offered
        {"AT+FCLASS=\r", "AT+FCLASS=\r" + error},
        {"AT+GMI=?\r", "AT+GMI=?\r" + error},
        {"AT+MS\r", "AT+MS\r" + error},
        {"AT+FOO\r", "AT+FOO\r" + error},
        {"AT+\r", "AT+\r" + error},
        {"ATL2M1X4T P&C1&D2\r", "ATL2M1X4T P&C1&D2\r" + ok},
        {"ATI\r", "ATI\r\r\nmodem-bridge\r\n" + ok},
        {"ATI3\r", "ATI3\r\r\nmodem-bridge 1.2.3\r\n" + ok},
        {"ATI7\r", "ATI7\r" + error},
        // Quiet: no result codes, info text still shown.
        {"ATQ1\rAT\rATS7?\rATQ0\r", "ATQ1\rAT\rATS7?\r\r\n060\r\nATQ0\r" + ok},
        // Numeric: the code and CR; info text without the leading line end.
        {"ATV0\rAT\rATG\rATS7?\rATV1\r", "ATV0\r0\rAT\r0\rATG\r4\rATS7?\r060\r\n0\rATV1\r" + ok},
        // Bytes outside a command line are echoed and otherwise ignored.
        {"XYZ\rA\r\n", "XYZ\rA\r\n"},
        {"xxAT\r", "xxAT\r" + ok},
        {"AAT\r", "AAT\r" + ok},
        // Editing and bytes that a line does not keep.
        {"ATG\bE0\r", "ATG\bE0\r" + ok},
        {"AT\x01\x7f\r", "AT\x01\x7f\r" + ok},
        {"\xc1\xd4\r", "AT\r" + ok},  // the parity bit is dropped
        // A/ runs the last line again, with no line end typed.
        {"ATS7?\rA/", "ATS7?\r\r\n060\r\n" + ok + "A/\r\n060\r\n" + ok},
        {"A/", "A/" + ok},
        {"AT" + std::string(255, ' ') + "\r", "AT" + std::string(255, ' ') + "\r" + ok},
        {"AT" + std::string(256, ' ') + "\r", "AT" + std::string(256, ' ') + "\r" + error},
        // A changed line end (S3) ends lines and answers.
        {"ATS3=33\r" "AT!", "ATS3=33\r!\nOK!\nAT!!\nOK!\n"},
    };
    for (const Case& c : cases) {
        ModemState modem = fresh();
        Typed typed = type(modem, c.typed);
        EXPECT_EQ(typed.text, c.answered) << c.typed;
        EXPECT_TRUE(typed.dials.empty()) << c.typed;
    }
}

// The line a modem runs again with A/ outlives what that line reset, and S5 names the byte
// that takes back the last one typed.
TEST(Hayes, RepeatedLinesAndTheBackspaceCharacter) {
    struct Case {
        std::string typed;
        std::string answered;
    } cases[] = {
        {"ATZS0?\rA/", "ATZS0?\r\r\n000\r\n" + ok + "A/\r\n000\r\n" + ok},
        {"AT&FS0?\rA/", "AT&FS0?\r\r\n000\r\n" + ok + "A/\r\n000\r\n" + ok},
        {"ATS5=127\rATE9\x7f" "0\r", "ATS5=127\r" + ok + "ATE9\x7f" "0\r" + ok},
        {"ATS5=127\rATE9\b0\r", "ATS5=127\r" + ok + "ATE9\b0\r" + error},  // BS is no longer it
    };
    for (const Case& c : cases) {
        ModemState modem = fresh();
        EXPECT_EQ(type(modem, c.typed).text, c.answered) << c.typed;
    }
}

TEST(Hayes, DialStrings) {
    struct Case {
        std::string line;
        std::string number;  // what reaches {number}
        std::string dial;    // what reaches {dial}
        bool voice;
    } cases[] = {
        // callbook's dial lines: local, long distance, an area code that is not local.
        {"ATS7=9DT" + callbookBlanks + "5551234\r", "5551234", "T" + callbookBlanks + "5551234",
         false},
        {"ATS7=9DT" + callbookBlanks + "1,4155551234\r", "14155551234",
         "T" + callbookBlanks + "1,4155551234", false},
        {"ATS7=9DT" + callbookBlanks + "1,206 555-1234\r", "12065551234",
         "T" + callbookBlanks + "1,206 555-1234", false},
        {"ATDT(206) 555.1234\r", "2065551234", "T(206) 555.1234", false},
        {"ATDP*#abcd0W9\r", "*#ABCD09", "P*#abcd0W9", false},
        {"atd9t1p2\r", "912", "9t1p2", false},
        {"ATD5551234;\r", "5551234", "5551234", true},
        {"ATD5551234 ; \r", "5551234", "5551234 ", true},
        // Flash and waiting for a quiet answer: nothing the far telephone needs.
        {"ATDT!5551234\r", "5551234", "T!5551234", false},
        {"ATDT9@5551234!\r", "95551234", "T9@5551234!", false},
        {"AT S7=9 DT 555 1234\r", "5551234", "T 555 1234", false},
    };
    for (const Case& c : cases) {
        ModemState modem = fresh();
        Typed typed = type(modem, c.line);
        EXPECT_EQ(typed.text, c.line) << c.line;  // the echo, and no answer yet
        ASSERT_EQ(typed.dials.size(), 1u) << c.line;
        EXPECT_EQ(typed.dials[0].number, c.number) << c.line;
        EXPECT_EQ(typed.dials[0].dial, c.dial) << c.line;
        EXPECT_EQ(typed.dials[0].voice, c.voice) << c.line;
    }
}

TEST(Hayes, DialStringsThatDialNothing) {
    struct Case {
        std::string line;
        std::string answer;
    } cases[] = {
        {"ATDT555-CALL\r", error},      // letters beyond A-D
        {"ATDT555|rm -rf /\r", error},  // nothing of a shell line gets through
        {"ATDT555$(reboot)\r", error},
        {"ATD123;H\r", error},          // nothing may follow the ';'
        {"ATS7=9DT" + callbookBlanks + "\r", noCarrier},  // callbook's empty contact
        {"ATD,,W\r", noCarrier},
        {"ATD;\r", ok},
        {"ATGDT5551234\r", error},      // the line fails before its dial
    };
    for (const Case& c : cases) {
        ModemState modem = fresh();
        Typed typed = type(modem, c.line);
        EXPECT_EQ(typed.text, c.line + c.answer) << c.line;
        EXPECT_TRUE(typed.dials.empty()) << c.line;
        EXPECT_EQ(type(modem, "AT\r").text, "AT\r" + ok) << c.line;
    }
}

TEST(Hayes, EndOfADial) {
    struct Case {
        std::string line;
        DialEnd end;
        std::string answer;
    } cases[] = {
        {"ATDT5551234\r", DialEnd::reached, noCarrier},
        {"ATDT5551234\r", DialEnd::failed, "\r\nNO DIALTONE\r\n"},
        {"ATDT5551234;\r", DialEnd::reached, ok},
        {"ATDT5551234;\r", DialEnd::failed, "\r\nNO DIALTONE\r\n"},
        {"ATV0DT5551234\r", DialEnd::reached, "3\r"},
        {"ATV0DT5551234\r", DialEnd::failed, "6\r"},
        {"ATQ1DT5551234\r", DialEnd::failed, ""},
    };
    for (const Case& c : cases) {
        ModemState modem = fresh();
        type(modem, c.line);
        EXPECT_EQ(modembridge::endDial(modem, c.end), c.answer) << c.line;
        EXPECT_EQ(modembridge::endDial(modem, c.end), "") << c.line;  // only once
        EXPECT_FALSE(modem.dialling);
    }
}

TEST(Hayes, AByteDuringADialAbortsIt) {
    ModemState modem = fresh();
    type(modem, "ATS7=9DT" + callbookBlanks + "5551234\r");
    ASSERT_TRUE(modem.dialling);
    // callbook's restore line: its 'A' aborts the dial and is spent on it; the rest is no
    // command line, so S7 keeps the 9 of the dial line.
    Typed typed = type(modem, "ATS7=30\r");
    EXPECT_EQ(typed.text, noCarrier + "TS7=30\r");
    EXPECT_EQ(typed.aborts, 1);
    EXPECT_EQ(modembridge::endDial(modem, DialEnd::reached), "");
    EXPECT_EQ(type(modem, "ATS7?\r").text, "ATS7?\r\r\n009\r\n" + ok);
    // Nothing is echoed while a dial runs, and any byte aborts it.
    type(modem, "ATD1\r");
    typed = type(modem, "\r");
    EXPECT_EQ(typed.text, noCarrier);
    EXPECT_EQ(typed.aborts, 1);
}

TEST(Hayes, AHalfTypedLineIsForgotten) {
    ModemState modem = fresh();
    type(modem, "ATDT555");
    modembridge::forgetLine(modem);
    Typed typed = type(modem, "1234\rAT\r");
    EXPECT_EQ(typed.text, "1234\rAT\r" + ok);
    EXPECT_TRUE(typed.dials.empty());
}

}  // namespace
