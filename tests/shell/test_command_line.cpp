// SPDX-License-Identifier: MIT
// The command line: options anywhere before "--", the names in their order,
// and what the program says and gives as its status when it shows nothing.
#include <algorithm>
#include <cstring>

#include "shell/command_line.h"
#include "shell/shell.h"
#include "shell/show_state.h"
#include "shell/show_fixture.h"

namespace {

using testsupport::ShowTest;
using testsupport::SolidBmp;
using testsupport::WriteFile;

// The words behind a program name, as argv holds them.
struct Words {
    explicit Words(std::vector<std::string> given) : text(std::move(given)) {
        // The program name goes in before the loop below takes pointers, because inserting at the
        // front moves the strings. A Words must not be copied either: the copy's argv would still
        // point into the text of the source.
        text.insert(text.begin(), "vistrel");
        for (std::string& w : text) argv.push_back(w.data());
        // The closing null is not counted by argc(), which goes by text: the one word "-h" gives
        // an argc of 2 and three entries in argv.
        argv.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(text.size()); }
    std::vector<std::string> text;
    std::vector<char*> argv;
};

// Turns the parsed names into strings, so that the tests compare them by content with the expected
// list.
std::vector<std::string> Names(const CommandLine& line) { return {line.names.begin(), line.names.end()}; }

struct ParseCase {
    std::vector<std::string> words;
    CommandLineAction action;
    std::vector<std::string> names;  // for Show
    const char* error;               // for UsageError
};

class ViewerWords : public ::testing::TestWithParam<ParseCase> {};

// Each row checks the action and then only the field that belongs to it. The row {"x.bmp", "-h"}
// therefore says that help wins, but nothing about what becomes of the name in front of it.
TEST_P(ViewerWords, AreOptionsOrNames) {
    const ParseCase& c = GetParam();
    Words w(c.words);
    CommandLine line = ParseCommandLine(w.argc(), w.argv.data());
    EXPECT_EQ(line.action, c.action);
    if (c.action == CommandLineAction::Show) {
        EXPECT_EQ(Names(line), c.names);
    }
    if (c.action == CommandLineAction::UsageError) {
        EXPECT_EQ(line.error, c.error);
    }
}

using A = CommandLineAction;
// A lone "--" leaves no names, so it counts as no arguments at all. A lone "-" is refused as an
// option instead of being taken as a name, and "-hx" is not split into -h and -x. Only the first
// "--" ends the options: in the last row the second one is itself a name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ViewerWords,
    ::testing::Values(ParseCase{{}, A::NoArguments, {}, ""}, ParseCase{{"--"}, A::NoArguments, {}, ""},
                      ParseCase{{"b.bmp", "a.gif"}, A::Show, {"b.bmp", "a.gif"}, ""},
                      ParseCase{{"-f", "x.bmp"}, A::UsageError, {}, "unknown option '-f'"},
                      ParseCase{{"x.bmp", "--frobnicate"}, A::UsageError, {}, "unknown option '--frobnicate'"},
                      ParseCase{{"-"}, A::UsageError, {}, "unknown option '-'"},
                      ParseCase{{"-hx"}, A::UsageError, {}, "unknown option '-hx'"},
                      ParseCase{{"--help=yes"}, A::UsageError, {}, "option '--help' takes no value"},
                      // The first word that decides what the program does decides it.
                      ParseCase{{"-f", "--help"}, A::UsageError, {}, "unknown option '-f'"},
                      ParseCase{{"x.bmp", "-h"}, A::Help, {}, ""}, ParseCase{{"--help"}, A::Help, {}, ""},
                      ParseCase{{"--version", "--help"}, A::Version, {}, ""},
                      // After "--" every word is a name.
                      ParseCase{{"--", "-x", "--help"}, A::Show, {"-x", "--help"}, ""},
                      ParseCase{{"a.bmp", "--", "-", "--"}, A::Show, {"a.bmp", "-", "--"}, ""}));

// The parser with an option that takes a value, as later options will.
std::string delaySeen;

// Stands in as the handler of an option. To refuse a value it sets the action and the error itself
// and returns false, and the "soon" row expects that text to reach the caller unchanged. An
// accepted value is kept as raw text in delaySeen, so the test sees exactly which characters the
// parser handed over.
bool TakeDelay(CommandLine& line, const char* value) {
    if (std::strcmp(value, "soon") == 0) {
        line.action = CommandLineAction::UsageError;
        line.error = "not a number of seconds: soon";
        return false;
    }
    delaySeen = value;
    return true;
}

// Accepts without touching the line, so the rows with -l test only how the words around it are
// split.
bool TakeLoud(CommandLine&, const char*) { return true; }

struct ValueCase {
    std::vector<std::string> words;
    const char* value;  // what the option got; nullptr when refused
    const char* error;
    std::vector<std::string> names;
};

class OptionValues : public ::testing::TestWithParam<ValueCase> {};

// Runs ParseWords with a table of its own, so these rows test how values are found, apart from the
// options the viewer really has.
TEST_P(OptionValues, ComeJoinedOrInTheNextWord) {
    // The third field says whether the option takes a value and the fourth is its handler. -l has
    // no long name, hence the nullptr.
    const std::vector<OptionSpec> options = {{'d', "delay", true, TakeDelay}, {'l', nullptr, false, TakeLoud}};
    const ValueCase& c = GetParam();
    Words w(c.words);
    // delaySeen is shared by all rows. Without the clearing, a value left by an earlier row could
    // make a later one pass.
    delaySeen.clear();
    CommandLine line = ParseWords(w.argc(), w.argv.data(), options);
    if (c.value) {
        EXPECT_EQ(line.action, CommandLineAction::Show);
        EXPECT_EQ(delaySeen, c.value);
        EXPECT_EQ(Names(line), c.names);
    } else {
        EXPECT_EQ(line.action, CommandLineAction::UsageError);
        EXPECT_EQ(line.error, c.error);
    }
}

// An option that needs a value takes the next word even if it looks like an option: "--delay -l"
// gives the value "-l". With no next word it is an error that names the option as it was written,
// -d or --delay. "-l5" is unknown because -l takes no value that could be joined to it.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionValues,
    ::testing::Values(ValueCase{{"-d5", "a.bmp"}, "5", "", {"a.bmp"}},
                      ValueCase{{"a.bmp", "-d", "5", "b.bmp"}, "5", "", {"a.bmp", "b.bmp"}},
                      ValueCase{{"--delay=2.5", "a.bmp"}, "2.5", "", {"a.bmp"}},
                      ValueCase{{"--delay", "-l", "a.bmp"}, "-l", "", {"a.bmp"}},
                      ValueCase{{"-l", "--delay=", "a.bmp"}, "", "", {"a.bmp"}},
                      ValueCase{{"a.bmp", "-d"}, nullptr, "option '-d' needs a value", {}},
                      ValueCase{{"--delay"}, nullptr, "option '--delay' needs a value", {}},
                      ValueCase{{"-d", "soon", "a.bmp"}, nullptr, "not a number of seconds: soon", {}},
                      ValueCase{{"-l5"}, nullptr, "unknown option '-l5'", {}}));

// -d and --delay: seconds as people write them, from 0.1 to 3600.
struct DelayCase {
    std::vector<std::string> words;
    DWORD ms;           // 0: refused
    std::string error;  // when refused
};

class Delays : public ::testing::TestWithParam<DelayCase> {};

// Goes through ParseCommandLine, so it tests the viewer's own delay option and not TakeDelay
// above.
TEST_P(Delays, AreSecondsFromATenthToAnHour) {
    const DelayCase& c = GetParam();
    Words w(c.words);
    CommandLine line = ParseCommandLine(w.argc(), w.argv.data());
    // 0 is free to mark a refusal, because the shortest delay accepted is 0.1 s, which is 100 ms.
    if (c.ms) {
        EXPECT_EQ(line.action, CommandLineAction::Show);
        EXPECT_EQ(line.delayMs, c.ms);
    } else {
        EXPECT_EQ(line.action, CommandLineAction::UsageError);
        EXPECT_EQ(line.error, c.error);
    }
}

// Values become whole milliseconds: 1.0004 s is 1000.4 ms and gives 1000. Of two delays the later
// wins, so 5 and then 6 gives 6000. The limits themselves are accepted, while 0.09 and 3600.5 fall
// just outside. "-3" is taken as the value of -d and refused by its range, not reported as an
// unknown option. The fifty ones check that a number too large for any integer type is refused and
// does not wrap into the range.
INSTANTIATE_TEST_SUITE_P(
    Cases, Delays,
    // Ten seconds unless -d says otherwise, written out so that the default is pinned.
    ::testing::Values(DelayCase{{"a.bmp"}, 10000, ""}, DelayCase{{"-d", "2.5", "a.bmp"}, 2500, ""},
                      DelayCase{{"--delay=0.1", "a.bmp"}, 100, ""}, DelayCase{{"-d3600", "a.bmp"}, 3600000, ""},
                      DelayCase{{"--delay", ".5", "a.bmp"}, 500, ""}, DelayCase{{"-d", "7.", "a.bmp"}, 7000, ""},
                      DelayCase{{"-d", "0012", "a.bmp"}, 12000, ""},
                      DelayCase{{"-d", "1.0004", "a.bmp"}, 1000, ""},
                      DelayCase{{"-d", "5", "-d", "6", "a.bmp"}, 6000, ""},
                      DelayCase{{"-d", "0", "a.bmp"}, 0, "a delay is seconds from 0.1 to 3600, not '0'"},
                      DelayCase{{"-d", "0.09", "a.bmp"}, 0, "a delay is seconds from 0.1 to 3600, not '0.09'"},
                      DelayCase{{"-d", "3600.5", "a.bmp"}, 0, "a delay is seconds from 0.1 to 3600, not '3600.5'"},
                      DelayCase{{"-d", "-3", "a.bmp"}, 0, "a delay is seconds from 0.1 to 3600, not '-3'"},
                      DelayCase{{"-d", "1e2", "a.bmp"}, 0, "a delay is seconds from 0.1 to 3600, not '1e2'"},
                      DelayCase{{"-d", "2,5", "a.bmp"}, 0, "a delay is seconds from 0.1 to 3600, not '2,5'"},
                      DelayCase{{"-d", "1.2.3", "a.bmp"}, 0, "a delay is seconds from 0.1 to 3600, not '1.2.3'"},
                      DelayCase{{"-d", ".", "a.bmp"}, 0, "a delay is seconds from 0.1 to 3600, not '.'"},
                      DelayCase{{"--delay=", "a.bmp"}, 0, "a delay is seconds from 0.1 to 3600, not ''"},
                      DelayCase{{"-d", "10s", "a.bmp"}, 0, "a delay is seconds from 0.1 to 3600, not '10s'"},
                      DelayCase{{"-d", std::string(50, '1'), "a.bmp"}, 0,
                                "a delay is seconds from 0.1 to 3600, not '" + std::string(50, '1') + "'"}));

// ---- The program entry ---------------------------------------------------------

// What the program entry gave and said for some words, and whether a show
// ran (a show's pictures take their time on the manual clock).
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
    bool showed = false;
    DWORD elapsed = 0;  // on the manual clock
};

// Runs the whole program entry in this process and gathers what can be seen from outside. The
// clock is read before and after, and both streams are captured in between.
Outcome RunEntry(std::vector<std::string> words) {
    // Has to live until VistrelMain returns, because argv points into its strings.
    Words w(std::move(words));
    DWORD start = GetTickCount();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Outcome o;
    o.status = VistrelMain(1, w.argc(), w.argv.data(), SW_SHOWNORMAL);
    // Both captures must end before a test calls RunEntry again, since googletest allows only one
    // capturer per stream at a time.
    o.err = ::testing::internal::GetCapturedStderr();
    o.out = ::testing::internal::GetCapturedStdout();
    o.elapsed = GetTickCount() - start;
    // Whether a show ran is inferred from the clock alone, so one that ended before the clock
    // moved would count as none.
    o.showed = o.elapsed != 0;
    return o;
}

// Uses the plain ShowTest without StartShow, because here the entry itself sets up the show.
class ProgramEntry : public ShowTest {};

TEST_F(ProgramEntry, WithoutArgumentsSaysHowToUseIt) {
    Outcome o = RunEntry({});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, USAGE_LINE);
    // The check above compares with the constant and would pass whatever it held; this one keeps
    // the text to a single line.
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << "one line";
    EXPECT_EQ(o.out, "");
    EXPECT_FALSE(o.showed);
}

TEST_F(ProgramEntry, AnUnknownOptionIsAUsageErrorWithoutAWindow) {
    // The picture really exists, so only the option can be the reason that nothing is shown.
    std::string a = WriteFile("x.bmp", SolidBmp(4, 4, 1, 2, 3));
    Outcome o = RunEntry({"-f", a});
    EXPECT_EQ(o.status, EXIT_USAGE_ERROR);
    EXPECT_EQ(o.err, std::string("vistrel: unknown option '-f'\n") + USAGE_LINE);
    EXPECT_FALSE(o.showed);
}

TEST_F(ProgramEntry, ADelayIsEachPicturesTimeAndABadOneIsAUsageError) {
    std::string a = WriteFile("a.bmp", SolidBmp(4, 4, 1, 2, 3));
    std::string b = WriteFile("b.bmp", SolidBmp(4, 4, 3, 2, 1));
    // The entry returns by itself after the last picture, having spent 2 * 2500 = 5000 ms on the
    // manual clock.
    Outcome o = RunEntry({"-d", "2.5", a, b});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.elapsed, 5000u) << "two pictures of 2.5 s";
    Outcome bad = RunEntry({"--delay", "soon", a});
    EXPECT_EQ(bad.status, EXIT_USAGE_ERROR);
    // The entry puts the program name before the parser's error and the usage line after it. The
    // wording is that of the viewer's own delay option, which differs from TakeDelay's for the
    // same word.
    EXPECT_EQ(bad.err, std::string("vistrel: a delay is seconds from 0.1 to 3600, not 'soon'\n") + USAGE_LINE);
    EXPECT_FALSE(bad.showed);
}

TEST_F(ProgramEntry, HelpAndVersionGoToStandardOutput) {
    // The name comes first, yet --help still decides, and its text goes to standard output while
    // standard error stays empty.
    Outcome help = RunEntry({"x.bmp", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, USAGE_TEXT);
    EXPECT_EQ(help.err, "");
    EXPECT_FALSE(help.showed);
    Outcome version = RunEntry({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("vistrel ") + VISTREL_VERSION + "\n");
}

TEST_F(ProgramEntry, AFileNamedLikeAnOptionIsShownAfterTheDoubleDash) {
    std::string dashed = WriteFile("-x", SolidBmp(4, 4, 1, 2, 3));
    Outcome o = RunEntry({"--", dashed});
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(o.showed);
    // Show is global, so the mode can still be read after the entry has returned. 1 is list mode,
    // the value StartShow sets too.
    EXPECT_EQ(Show.listMode, 1) << "a file is a picture whatever its name";
    EXPECT_EQ(o.err, "");
}

TEST_F(ProgramEntry, NumberedModeThatFindsNothingSaysWhatItLookedFor) {
    std::string base = testsupport::ScratchDir() + "/hol";
    // Only the first word is searched for: "second.bmp" does not appear in the message.
    Outcome o = RunEntry({base, "second.bmp"});
    EXPECT_EQ(o.status, EXIT_NOTHING_SHOWN);
    EXPECT_FALSE(o.showed);
    std::string dir = testsupport::ScratchDir() + "/";
    // The digit goes in front of the file's own name, not of the whole path: a base ending in
    // "/hol" is looked for as "/0hol.bmp" up to "/9hol.bmp" in the same folder.
    EXPECT_EQ(o.err, "vistrel: no pictures found for " + base + " (looked for " + dir + "hol.bmp, " + dir +
                         "0hol.bmp ... " + dir + "9hol.bmp, and the same with .dib, .gif, .pcx and .tga)\n");
}

TEST_F(ProgramEntry, ABaseTooLongForAnyNameSaysSo) {
    // One character more than the longest name allowed, CURRENT_FILE_NAME_SIZE - 1, so the base is
    // too long even before a digit or an extension is added.
    std::string base(CURRENT_FILE_NAME_SIZE, 'h');
    Outcome o = RunEntry({base});
    EXPECT_EQ(o.status, EXIT_NOTHING_SHOWN);
    EXPECT_FALSE(o.showed);
    // The reason in brackets replaces the list of names looked for, but the status is the same as
    // when the search finds nothing.
    EXPECT_EQ(o.err, "vistrel: no pictures found for " + base + " (a name of more than " +
                         std::to_string(CURRENT_FILE_NAME_SIZE - 1) + " characters cannot be opened)\n");
}

}  // namespace
