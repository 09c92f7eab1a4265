/*
 * Runs the built wdnpart program as a child process on damaged networks, odd arguments and failing
 * file systems, and judges it from outside: exit status, standard error and the files left behind.
 * A typical test fills a fresh temporary folder, runs the tool there, then passes the result to
 * expectRanCleanly before its own checks. Comparisons with whole outputs take their reference
 * bytes from completeOutputs, an undisturbed run of the same example. Resource limits are objects
 * in an inner block around the run, so they must end before the test's own checks go on.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "base/output_file.h"
#include "tests/app/tool_runs.h"

// Whatever comes in, the tool ends with a message and the right exit status; it never
// crashes, never reports a failed run as a success and never changes its input.
namespace wdn {
namespace {

namespace fs = std::filesystem;
using testing::copyInto;
using testing::fixturePath;
using testing::ProcessResult;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// The tool puts the refused file's name straight after this text, so tests append the path and the
// line that follows it to match the whole message.
const std::string open_failure = "\nCould not open the file :";
using testing::application_error;
using testing::output_suffixes;

// What a run must leave beside its input: the files named by output_suffixes, or none of them. The
// engine's report is not among these; tests that care about it check it by name.
enum class Outputs { none, all };

ProcessResult runTool(const fs::path& folder, const std::vector<std::string>& values) {
    return testing::runWdnpart(folder, values);
}

void expectOutputs(const std::string& input, Outputs outputs, const std::string& label) {
    testing::expectOutputs(input, outputs == Outputs::all, label);
}

// A sanitizer's report need not end the process with a signal, so its text is searched for as
// well: "runtime error" is the wording of UndefinedBehaviorSanitizer, and "Sanitizer" occurs in
// the reports of the others. The exit status is left to the caller, since a clean end may still be
// a refusal.
void expectRanCleanly(const ProcessResult& result, const std::string& label) {
    EXPECT_EQ(result.signal, 0) << label << " died with a signal\n" << result.standard_error;
    EXPECT_EQ(result.standard_error.find("runtime error"), std::string::npos) << label << result.standard_error;
    EXPECT_EQ(result.standard_error.find("Sanitizer"), std::string::npos) << label << result.standard_error;
}

std::string exampleText() { return readFile(testing::examplePath()); }

// Puts a carriage return before each line feed, so "a\nb\n" becomes "a\r\nb\r\n". The text must
// have plain line feeds: a line that already ends in CR LF would get a second CR.
std::string withCrLf(const std::string& text) {
    std::string converted;
    for (char c : text) {
        if (c == '\n') converted += '\r';
        converted += c;
    }
    return converted;
}

// One network file and the end it must lead to. A negative exit_status means that the content may
// or may not pass as a network, and the loop then accepts 0 or 5.
struct FileCase {
    const char* label;
    // A function rather than a string, so that the large contents are built when their case runs
    // and not all held in the table at once.
    std::function<std::string()> contents;
    int exit_status;
    const char* message;  // a text that must appear on standard error
    Outputs outputs;
};

// The statuses tell who refused the file: 2 for a NUL byte, found before the network is read, and
// 5 for content that does not make a network. Hydraulics that do not converge are a warning, so
// that run still ends with 0 and writes its outputs.
TEST(BadInput, FilesOfEveryKindEndWithTheirStatus) {
    const FileCase cases[] = {
        {"empty", [] { return std::string(); }, 5, "(Fatal Error!)", Outputs::none},
        {"only blanks", [] { return std::string(" \t \n\n   \n\t\n"); }, 5, "(Fatal Error!)", Outputs::none},
        {"binary bytes",
         [] {
             std::string bytes;
             // 131 is odd, so the sequence passes through all 256 byte values in every 256 steps.
             // The first line feed comes at i = 129 (16906 % 256 = 10) and the first NUL at i =
             // 211 (27648 % 256 = 0), so the refusal has a NUL to name.
             for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 131 + 7) % 256);
             return bytes;
         },
         2, "\nThe network file holds a NUL byte on line ", Outputs::none},
        {"binary bytes without NUL",
         [] {
             std::string bytes;
             // The remainder lies in 0 to 254 and the added 1 shifts it to 1 to 255, so no NUL can
             // occur. This takes the file past the NUL check and lets its content be what fails.
             for (int i = 0; i < 4096; ++i) bytes += static_cast<char>(1 + (i * 131 + 7) % 255);
             return bytes;
         },
         5, "(Fatal Error!)", Outputs::none},
        {"NUL bytes inside lines",
         [] {
             std::string text = exampleText();
             // Overwrites the blank before each J1 field with a NUL, which keeps the text's
             // length. The next search starts two bytes on, behind the place just changed.
             for (size_t at = text.find(" J1\t"); at != std::string::npos; at = text.find(" J1\t", at + 2)) {
                 text[at] = '\0';
             }
             return text;
         },
         2, "\nThe network file holds a NUL byte on line ", Outputs::none},
        {"one line of 10 MB", [] { return "[TITLE]\n" + std::string(10 << 20, 'x') + "\n" + exampleText(); }, -1,
         "", Outputs::none},
        {"a line of a million fields",
         [] {
             std::string line = " J1";
             for (int i = 0; i < 1000000; ++i) line += "\t1";
             std::string text = exampleText();
             // "[JUNCTIONS]" has 11 characters and its line feed makes 12, so the long line
             // becomes the first of that section. This relies on the example's header being
             // followed directly by a line feed.
             text.insert(text.find("[JUNCTIONS]") + 12, line + "\n");
             return text;
         },
         -1, "", Outputs::none},
        {"CR LF line ends", [] { return withCrLf(exampleText()); }, 0, "Edgecut:", Outputs::all},
        {"byte order mark", [] { return "\xEF\xBB\xBF" + exampleText(); }, 0, "Edgecut:", Outputs::all},
        {"undefined node", [] { return readFile(fixturePath("undefined_node_in_pipes.inp")); }, 5, "(Fatal Error!)",
         Outputs::none},
        {"duplicate identifier", [] { return readFile(fixturePath("engine_rejects_duplicate_id.inp")); }, 5,
         "(Fatal Error!)", Outputs::none},
        {"pipe from a node to itself", [] { return readFile(fixturePath("engine_rejects_pipe_to_itself.inp")); }, 5,
         "(Fatal Error!)", Outputs::none},
        {"unconnected node", [] { return readFile(fixturePath("engine_rejects_unconnected_node.inp")); }, 5,
         "(Fatal Error!)", Outputs::none},
        {"a line that makes the engine itself fault",
         [] { return readFile(fixturePath("engine_faults_on_bad_reservoir_line.inp")); }, 5,
         "\nThe EPANET engine failed: ", Outputs::none},
        {"hydraulics that do not converge", [] { return readFile(fixturePath("hydraulics_do_not_converge.inp")); }, 0,
         "Warning EPANET Calls returned warnings!", Outputs::all},
    };
    // Each case has a folder of its own, so files left by one run cannot satisfy or spoil the
    // checks of the next.
    for (const FileCase& c : cases) {
        TempDir folder;
        const fs::path input = folder / "net.inp";
        const std::string bytes = c.contents();
        writeFile(input, bytes);
        const ProcessResult result = runTool(folder.path(), {input.string(), "4", "1", "1", "1.0", "0", "5"});
        expectRanCleanly(result, c.label);
        if (c.exit_status >= 0) {
            // The text of a failure is cut to 2000 characters, because an input with a line of
            // millions of bytes could otherwise flood the test log.
            EXPECT_EQ(result.exit_status, c.exit_status) << c.label << "\n" << result.standard_error.substr(0, 2000);
            expectOutputs(input.string(), c.outputs, c.label);
        } else {
            // Content that may or may not make a network: any defined end, outputs only with success.
            EXPECT_TRUE(result.exit_status == 0 || result.exit_status == 5) << c.label << result.exit_status;
            // The expected files follow from the status the run gave: a 0 without outputs is as
            // wrong as a 5 that leaves some behind.
            expectOutputs(input.string(), result.exit_status == 0 ? Outputs::all : Outputs::none, c.label);
        }
        // Successful cases are checked here too, since the tool prints its "Edgecut:" result on
        // standard error.
        EXPECT_NE(result.standard_error.find(c.message), std::string::npos)
            << c.label << "\n" << result.standard_error.substr(0, 2000);
        EXPECT_EQ(readFile(input), bytes) << c.label << ": the input changed";
    }
}

// Replaces the first occurrence and leaves later ones alone. A text without `from` is a test
// failure, for otherwise a changed example would quietly be run without the form under test.
// EXPECT is used because ASSERT cannot be used in a function that returns a value; the text then
// comes back unchanged.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Reads the outputs in the order of output_suffixes, so an index into the result is also an index
// into that list.
std::vector<std::string> outputsOf(const fs::path& input) {
    std::vector<std::string> outputs;
    for (const char* suffix : output_suffixes) outputs.push_back(readFile(input.string() + suffix));
    return outputs;
}

// Lines the engine reads as another form of the same network give the same three files as
// that form: the reader takes what the engine takes, and a missing number is the engine's own
// value for it (the example's [OPTIONS] follow its pipes, so those are US units, H-W).
TEST(BadInput, FormsTheEngineReadsAlikeGiveTheSameOutputs) {
    // Both `to` and `plain` replace the same `from` in the example. Where `plain` equals `from`,
    // the reference is the example as it stands, as for the pipe line without its end node: P99
    // must leave no trace in the outputs.
    struct Case {
        const char* label;
        std::string from;
        std::string to;     // the form under test
        std::string plain;  // the same network written out in full
    };
    // The written-out forms carry the values that stand for missing fields: a pipe given by its
    // ends gets length 330, diameter 10, roughness 130 and minor loss 0, and a junction given by
    // its identifier gets elevation 0 and demand 0.
    const Case cases[] = {
        {"words after a header", "[PIPES]\n", "[PIPES] extra words\n", "[PIPES]\n"},
        {"a header run on in its word", "[PIPES]\n", "[PIPES]-of-the-network\n", "[PIPES]\n"},
        {"a pipe line of ends only", " P3\tJ1\tJ6\t250\t200\t130\t0\tOpen\t;", " P3\tJ1\tJ6",
         " P3\tJ1\tJ6\t330\t10\t130\t0"},
        {"a pipe status for the minor loss", " P3\tJ1\tJ6\t250\t200\t130\t0\tOpen\t;", " P3 J1 J6 250 200 130 Closed",
         " P3 J1 J6 250 200 130 0 Closed"},
        {"a junction line of its identifier only", " J2\t30.5\t2\tDaily\t;", " J2", " J2\t0\t0"},
        {"a pipe line without its end node", "[PIPES]\n", "[PIPES]\n P99 J1\n", "[PIPES]\n"},
    };
    const std::string example = exampleText();
    for (const Case& c : cases) {
        std::vector<std::string> outputs[2];
        // Form 0 is the one under test and form 1 the plain one. Both are named net.inp, each in
        // its own folder, so the outputs differ only if the tool took the two networks
        // differently.
        for (int form = 0; form < 2; ++form) {
            TempDir folder;
            const fs::path input = folder / "net.inp";
            const std::string bytes = replaced(example, c.from, form == 0 ? c.to : c.plain);
            writeFile(input, bytes);
            const ProcessResult result = runTool(folder.path(), {input.string(), "4", "1", "1", "1.0", "0", "5"});
            expectRanCleanly(result, c.label);
            // Without two successful runs there is nothing to compare, so a failure here leaves
            // the test at once.
            ASSERT_EQ(result.exit_status, 0) << c.label << "\n" << result.standard_error.substr(0, 2000);
            EXPECT_EQ(result.standard_error.find("Error in application"), std::string::npos) << c.label;
            outputs[form] = outputsOf(input);
            EXPECT_EQ(readFile(input), bytes) << c.label << ": the input changed";
        }
        for (size_t i = 0; i < outputs[0].size(); ++i) {
            EXPECT_EQ(outputs[0][i], outputs[1][i]) << c.label << ": " << output_suffixes[i];
            // Two outputs that both hold "nan" would compare equal, so a missing number that was
            // never filled in has to be looked for separately. Searching one form is enough, as
            // the line before compares it with the other.
            EXPECT_EQ(outputs[0][i].find("nan"), std::string::npos) << c.label << ": " << output_suffixes[i];
        }
    }
}

// A NUL byte ends a line for the engine but not for the reader: the run stops before either
// reads the network, names the line, and leaves nothing behind, not even the engine's report.
TEST(BadInput, ANulByteIsRefusedWithItsLine) {
    TempDir folder;
    const fs::path input = folder / "net.inp";
    // The length 10 is given because a string built from the literal alone would end at its first
    // NUL. It counts the blank, J, 2, two NULs, the tab and the four characters of 30.5.
    const std::string bytes = replaced(exampleText(), " J2\t30.5", std::string(" J2\0\0\t30.5", 10));
    writeFile(input, bytes);
    const size_t line = 1 + static_cast<size_t>(std::count(bytes.begin(), bytes.begin() + bytes.find('\0'), '\n'));
    const ProcessResult result = runTool(folder.path(), {input.string(), "4", "1", "1", "1.0", "0", "5"});
    expectRanCleanly(result, "NUL");
    EXPECT_EQ(result.exit_status, 2);
    // Compares the whole of standard error, so an extra message from the engine or a later step
    // would fail the test too.
    EXPECT_EQ(result.standard_error, "\nThe network file holds a NUL byte on line " + std::to_string(line) + " :" +
                                         input.string() + "\n(Fatal Error!)" + application_error);
    // The one entry allowed is net.inp itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
    EXPECT_EQ(readFile(input), bytes);
}


// Anything but a regular file is refused at once: a FIFO would block the open for ever, a
// device never ends.
TEST(BadInput, NamesThatAreNotReadableFiles) {
    TempDir folder;
    fs::create_directory(folder / "folder.inp");
    // The two escaped bytes are an e with an acute accent in UTF-8; the s that follows is no
    // hexadecimal digit and so ends the escape. Blanks and an apostrophe are in the name as well,
    // which would break a path passed through a shell without quotes.
    const fs::path odd = folder / "r\xC3\xA9seau de l'est.inp";
    copyInto(testing::examplePath(), folder.path(), odd.filename().string());
    const testing::NonRegularFiles special(folder.path(), "net");
    const struct {
        const char* label;
        fs::path input;
        int exit_status;
    } cases[] = {
        {"directory", folder / "folder.inp", 2},
        {"no such file", folder / "missing.inp", 2},
        {"FIFO", special.fifo, 2},
        {"endless device", "/dev/zero", 2},
        {"socket", special.socket, 2},
        {"blanks and non-ASCII bytes", odd, 0},
    };
    for (const auto& c : cases) {
        const ProcessResult result = runTool(folder.path(), {c.input.string(), "3", "1", "1", "1.0", "0", "5"});
        expectRanCleanly(result, c.label);
        EXPECT_EQ(result.exit_status, c.exit_status) << c.label << result.standard_error;
        if (c.exit_status != 0) {
            // An exact match: these names are refused with the open failure alone, including those
            // that exist but are not regular files.
            EXPECT_EQ(result.standard_error, open_failure + c.input.string() + "\n(Fatal Error!)" + application_error)
                << c.label;
        }
        expectOutputs(c.input.string(), c.exit_status == 0 ? Outputs::all : Outputs::none, c.label);
    }
}

struct ArgumentCase {
    std::vector<std::string> values;  // arguments 2 to 7
    int exit_status;
};

TEST(BadInput, ArgumentsOfEveryKindEndWithTheirStatus) {
    // Values on both sides of each limit. Argument 2 is refused at 0, below 0, as a word and at
    // 2147483648, one more than a 32-bit int holds, while 500 parts are accepted. The limits of
    // argument 7 depend on argument 6: with 3 it passes at 4 and 49 and fails at 50; with 4 it
    // fails at 4 and passes at 5 and 50. A fraction such as 5.9 passes, but nan, inf and 1e40 do
    // not. For argument 5, in contrast, nan, inf and 1e39 are accepted.
    const ArgumentCase cases[] = {
        {{"0", "1", "1", "1.0", "0", "5"}, 3},
        {{"-5", "1", "1", "1.0", "0", "5"}, 3},
        {{"1", "1", "1", "1.0", "0", "5"}, 0},
        {{"2", "1", "1", "1.0", "0", "5"}, 0},
        {{"500", "1", "1", "1.0", "0", "5"}, 0},
        {{"2147483648", "1", "1", "1.0", "0", "5"}, 3},
        {{"abc", "1", "1", "1.0", "0", "5"}, 3},
        {{"4", "1", "1", "1.0", "-1", "5"}, 0},
        {{"4", "1", "1", "1.0", "7", "5"}, 0},
        {{"4", "1", "1", "1.0", "3", "0"}, 3},
        {{"4", "1", "1", "1.0", "4", "0"}, 3},
        {{"4", "1", "1", "1.0", "3", "4"}, 0},
        {{"4", "1", "1", "1.0", "4", "4"}, 3},
        {{"4", "1", "1", "1.0", "3", "5"}, 0},
        {{"4", "1", "1", "1.0", "4", "5"}, 0},
        {{"4", "1", "1", "1.0", "3", "49"}, 0},
        {{"4", "1", "1", "1.0", "4", "49"}, 0},
        {{"4", "1", "1", "1.0", "3", "50"}, 3},
        {{"4", "1", "1", "1.0", "4", "50"}, 0},
        {{"4", "1", "1", "1.0", "3", "5.9"}, 0},
        {{"4", "1", "1", "1.0", "4", "5.9"}, 0},
        {{"4", "1", "1", "1.0", "3", "nan"}, 3},
        {{"4", "1", "1", "1.0", "4", "inf"}, 3},
        {{"4", "1", "1", "1.0", "3", "1e40"}, 3},
        {{"4", "-1", "1", "1.0", "0", "5"}, 0},
        {{"4", "3", "3", "1.0", "0", "5"}, 0},
        {{"4", "99", "99", "1.0", "0", "5"}, 0},
        {{"4", "1", "-1", "1.0", "0", "5"}, 0},
        {{"4", "1", "1", "nan", "0", "5"}, 0},
        {{"4", "1", "1", "inf", "0", "5"}, 0},
        {{"4", "1", "1", "-1", "0", "5"}, 0},
        {{"4", "1", "1", "1e39", "0", "5"}, 0},
        {{"4", "1", "1", "-1e38", "1", "5"}, 0},
        {{"4", "1", "1", "-1e38", "3", "5"}, 0},
    };
    for (const ArgumentCase& c : cases) {
        TempDir folder;
        const fs::path input = copyInto(testing::examplePath(), folder.path());
        // The input's path is argument 1 and the six values of the case follow it.
        std::vector<std::string> values{input.string()};
        values.insert(values.end(), c.values.begin(), c.values.end());
        std::string label;
        for (const std::string& value : c.values) label += value + " ";
        const ProcessResult result = runTool(folder.path(), values);
        expectRanCleanly(result, label);
        EXPECT_EQ(result.exit_status, c.exit_status) << label << "\n" << result.standard_error;
        EXPECT_EQ(result.standard_error.find("Edgecut:-"), std::string::npos) << label;  // weights are never below 0
        expectOutputs(input.string(), c.exit_status == 0 ? Outputs::all : Outputs::none, label);
        EXPECT_EQ(readFile(input), readFile(testing::examplePath())) << label << ": the input changed";
    }
}

// A complete run of the example beside `folder`'s net.inp: each output's bytes, for comparison.
std::vector<std::string> completeOutputs() {
    TempDir folder;
    // Tests that compare with these bytes name their own input net.inp too, so that the runs
    // differ in nothing but the folder and the disturbance under test.
    const fs::path input = copyInto(testing::examplePath(), folder.path(), "net.inp");
    const ProcessResult result = runTool(folder.path(), {input.string(), "4", "1", "1", "1.0", "0", "5"});
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    std::vector<std::string> outputs;
    for (const char* suffix : output_suffixes) outputs.push_back(readFile(input.string() + suffix));
    return outputs;
}

// The names that a run on net.inp may leave: the input, the engine's report and the three outputs.
// Anything else that unexpectedNames finds in the folder is a leftover, such as a temporary file.
const std::vector<std::string> expected_names = {"net.inp", "net.inprpt", "net.inp.out.inp", "net.inp.pipes.txt",
                                                 "net.inp.nodes.txt"};

// One output that cannot be opened makes the run fail with status 2, yet the other two must still
// be written. The folder in the way has to survive empty: it is neither replaced nor written into.
TEST(BadInput, AnOutputNameTakenByAFolder) {
    for (const char* suffix : output_suffixes) {
        TempDir folder;
        const fs::path input = copyInto(testing::examplePath(), folder.path(), "net.inp");
        const std::string blocked = input.string() + suffix;
        fs::create_directory(blocked);
        const ProcessResult result = runTool(folder.path(), {input.string(), "4", "1", "1", "1.0", "0", "5"});
        expectRanCleanly(result, suffix);
        EXPECT_EQ(result.exit_status, 2) << suffix << result.standard_error;
        EXPECT_NE(result.standard_error.find(open_failure + blocked + "\n(Fatal Error!)"), std::string::npos)
            << suffix << result.standard_error;
        EXPECT_NE(result.standard_error.find(application_error), std::string::npos) << suffix;
        for (const char* other : output_suffixes) {
            // Both pointers come from the same array, so comparing addresses is enough to tell the
            // blocked output from the others.
            if (other != suffix) {
                EXPECT_TRUE(fs::is_regular_file(input.string() + other)) << suffix << other;
            }
        }
        EXPECT_TRUE(fs::is_empty(blocked)) << suffix;
        EXPECT_EQ(readFile(input), readFile(testing::examplePath())) << suffix;
    }
}

// A disk that fills up: every output larger than the room left fails with its message, in
// writer order, and keeps its older contents; the others are written whole. No temporary is
// left behind either way.
TEST(BadInput, ADiskThatFillsUpLeavesTheOlderOutputs) {
    const std::vector<std::string> complete = completeOutputs();
    // Status 2 is expected for each room, so at least one output of the example must be larger
    // than 4096 bytes; a smaller example would make the first round succeed and fail the test.
    for (const unsigned long long room : {4096ull, 2048ull, 1024ull}) {
        TempDir folder;
        const fs::path input = copyInto(testing::examplePath(), folder.path(), "net.inp");
        // Known older contents show whether an output was replaced whole, left alone or cut short.
        for (const char* suffix : output_suffixes) writeFile(input.string() + suffix, "older\n");
        ProcessResult result;
        {
            // The limit lives only as long as this block, so it covers the run but not the files
            // the test itself writes before it.
            const testing::FileSizeLimit full_disk(room);
            result = runTool(folder.path(), {input.string(), "4", "1", "1", "1.0", "0", "5"});
        }
        const std::string label = "room for " + std::to_string(room) + " bytes";
        expectRanCleanly(result, label);
        EXPECT_EQ(result.exit_status, 2) << label << result.standard_error;
        // The place in standard error where the next search starts. Moving it behind each message
        // found makes the searches check the order of the messages and not just their presence.
        size_t from = 0;
        for (size_t i = 0; i < complete.size(); ++i) {
            const std::string name = input.string() + output_suffixes[i];
            // A file may grow up to the limit itself: with room for 4096 bytes, an output of 4096
            // is written whole and one of 4097 fails.
            const bool fits = complete[i].size() <= room;
            EXPECT_EQ(readFile(name), fits ? complete[i] : "older\n") << label << name;
            if (fits) continue;
            const std::string message = "\nCould not write the file :" + name + "\n(Fatal Error!)";
            const size_t at = result.standard_error.find(message, from);
            ASSERT_NE(at, std::string::npos) << label << ": " << message << " after " << from << " in\n"
                                             << result.standard_error;
            from = at + message.size();
        }
        EXPECT_NE(result.standard_error.find(application_error, from), std::string::npos) << label;
        EXPECT_EQ(testing::unexpectedNames(folder.path(), expected_names), std::vector<std::string>{}) << label;
        EXPECT_EQ(readFile(input), readFile(testing::examplePath())) << label;
    }
}

// EPANET's report file is an output like the others: a link at its name is replaced and the
// file it pointed to stays as it was; a report that cannot be created or written ends the run
// with exit status 2 and its own message, not as a network the engine refuses.
TEST(BadInput, EngineReportFileIsAnOutputLikeTheOthers) {
    // What stands in the way of the report: a link to a file in another folder, a directory at its
    // name, or a limit that makes file writes fail.
    enum class Block { link_outside, directory, writes_fail };
    struct Case {
        const char* label;
        Block block;
        int exit_status;
        std::string message;  // before the report's name
    };
    const Case cases[] = {
        {"link to a file outside", Block::link_outside, 0, ""},
        {"directory at the name", Block::directory, 2, open_failure},
        {"writes fail", Block::writes_fail, 2, "\nCould not write the file :"},
    };
    for (const Case& c : cases) {
        TempDir folder, elsewhere;
        const fs::path input = copyInto(testing::examplePath(), folder.path());
        const std::string report = input.string() + "rpt";
        const fs::path outside = elsewhere / "outside.txt";
        // The outside file exists in all three cases, so the check that it kept its contents needs
        // no condition.
        writeFile(outside, "outside");
        if (c.block == Block::link_outside) fs::create_symlink(outside, report);
        if (c.block == Block::directory) fs::create_directory(report);
        std::vector<std::string> command = {input.string(), "4", "1", "1", "1.0", "0", "5"};
        ProcessResult result;
        // The shell sets a file size limit of 0 and then replaces itself with the tool, whose path
        // arrives as $0 and whose arguments as "$@". Going past the limit raises SIGXFSZ, which
        // would kill the process; an ignored signal stays ignored across exec, so the tool sees a
        // failed write instead.
        if (c.block == Block::writes_fail) {
            // Every file write fails (EFBIG); the console is a pipe and is not limited.
            command.insert(command.begin(), {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 0; exec \"$0\" \"$@\"",
                                             WDNPART_BINARY});
            result = testing::runProgram("/bin/sh", command, folder.path());
        } else {
            result = runTool(folder.path(), command);
        }
        expectRanCleanly(result, c.label);
        EXPECT_EQ(result.exit_status, c.exit_status) << c.label << result.standard_error;
        if (!c.message.empty()) {
            EXPECT_NE(result.standard_error.find(c.message + report + "\n(Fatal Error!)"), std::string::npos)
                << c.label << result.standard_error;
        }
        // The failure must be put down to the report: a message that the network file could not be
        // opened would send the user to the wrong file.
        EXPECT_EQ(result.standard_error.find(open_failure + input.string() + "\n"), std::string::npos) << c.label;
        EXPECT_EQ(readFile(outside), "outside") << c.label;
        if (c.block == Block::link_outside) {
            EXPECT_FALSE(fs::is_symlink(report)) << c.label;
            // The spaced-out name is part of the engine's report heading, so finding it shows that
            // the link gave way to a real report and not to an empty file.
            EXPECT_NE(readFile(report).find("E P A N E T"), std::string::npos) << c.label;
        }
        if (c.block == Block::writes_fail) {
            // A report whose writes failed must not stay behind as an empty or partial file.
            EXPECT_FALSE(fs::exists(report)) << c.label;
        }
        size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path())) ++entries;
        // The input, the report (or the directory at its name) and the three tables at most.
        EXPECT_LE(entries, 5u) << c.label << ": a temporary was left";
        EXPECT_EQ(readFile(input), readFile(testing::examplePath())) << c.label;
    }
}

// All three outputs blocked at once, in mixed ways: each says so, in the order of the
// writers (network copy, pipe table, node table), whatever the writers do meanwhile.
TEST(BadInput, SeveralOutputsThatCannotBeWrittenAreReportedInOrder) {
    // Room on the disk for less than the smallest output, but for the engine's report file.
    constexpr unsigned long long room = 1024;
    // Each output has to be strictly larger than the room, for one of exactly 1024 bytes would
    // still fit and its expected message would never come.
    for (const std::string& output : completeOutputs()) ASSERT_GT(output.size(), room);
    // For each of the three outputs in writer order: true for a full disk, false for a directory.
    const std::vector<std::vector<bool>> cases = {
        {false, false, false}, {true, true, true}, {true, false, false}, {false, true, true}, {true, false, true}};
    for (const std::vector<bool>& full_disk : cases) {
        TempDir folder;
        const fs::path input = copyInto(testing::examplePath(), folder.path());
        std::vector<std::string> expected;
        std::string label;
        for (size_t i = 0; i < full_disk.size(); ++i) {
            const std::string blocked = input.string() + output_suffixes[i];
            // The size limit holds for the whole run, so an output with a directory at its name
            // could fail for either reason; the open failure is the one expected. {true, false,
            // false} thus expects "Could not write" for the network copy, then "Could not open"
            // for both tables.
            if (!full_disk[i]) fs::create_directory(blocked);
            expected.push_back(std::string(full_disk[i] ? "\nCould not write the file :" : open_failure) + blocked +
                               "\n(Fatal Error!)");
            label += full_disk[i] ? "full " : "directory ";
        }
        ProcessResult result;
        {
            const testing::FileSizeLimit full(room);
            result = runTool(folder.path(), {input.string(), "4", "1", "1", "1.0", "0", "5"});
        }
        expectRanCleanly(result, label);
        EXPECT_EQ(result.exit_status, 2) << label << result.standard_error;
        size_t from = 0;
        for (const std::string& message : expected) {
            const size_t at = result.standard_error.find(message, from);
            // Stops at the first missing message, since the position of the next search is worked
            // out from this one.
            ASSERT_NE(at, std::string::npos) << label << ": " << message << " after " << from << " in\n"
                                             << result.standard_error;
            from = at + message.size();
        }
        EXPECT_NE(result.standard_error.find(application_error, from), std::string::npos) << label;
    }
}

// Every output name planted as a symlink to a file outside the folder: the run replaces the
// links with its files and never writes through them.
TEST(BadInput, OutputNamesPlantedAsSymlinks) {
    const std::vector<std::string> complete = completeOutputs();
    TempDir folder, elsewhere;
    const fs::path input = copyInto(testing::examplePath(), folder.path(), "net.inp");
    for (const char* suffix : output_suffixes) {
        // Each output gets an outside file of its own, so a write through one link shows up in
        // that file.
        const fs::path outside = elsewhere / (std::string("precious") + suffix);
        writeFile(outside, "precious\n");
        fs::create_symlink(outside, input.string() + suffix);
    }
    const ProcessResult result = runTool(folder.path(), {input.string(), "4", "1", "1", "1.0", "0", "5"});
    expectRanCleanly(result, "symlinks");
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    for (size_t i = 0; i < complete.size(); ++i) {
        const fs::path output = input.string() + output_suffixes[i];
        // symlink_status looks at the name itself. A plain is_regular_file would follow a link
        // that was still there to the regular file behind it and pass.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(output))) << output;
        EXPECT_EQ(readFile(output), complete[i]) << output;
        EXPECT_EQ(readFile(elsewhere / (std::string("precious") + output_suffixes[i])), "precious\n") << output;
    }
    EXPECT_EQ(testing::unexpectedNames(folder.path(), expected_names), std::vector<std::string>{});
}

// An allocation that fails gives one line and its own exit status, never an abort, and no
// output. A network file too large for the memory the process may have shows it.
TEST(BadInput, NotEnoughMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves address space of its own and reports failed allocations itself";
#else
    TempDir folder;
    const fs::path input = folder / "huge.inp";
    writeFile(input, "");
    // 64 GiB by its size, against the 4 GiB of address space allowed below, so the contents cannot
    // be held in memory whatever the machine has.
    fs::resize_file(input, 64ull << 30);  // sparse: no disk space taken
    ProcessResult result;
    {
        // The limit ends with the block, so the checks after it run with the test's usual address
        // space.
        const testing::ProcessLimit address_space(RLIMIT_AS, 4ull << 30);
        result = runTool(folder.path(), {input.string(), "4", "1", "1", "1.0", "0", "5"});
    }
    expectRanCleanly(result, "huge");
    EXPECT_EQ(result.exit_status, 6) << result.standard_error;
    EXPECT_EQ(result.standard_error, "\nThere is not enough memory for this network.");
    // Not even the engine's report may be there.
    EXPECT_EQ(testing::unexpectedNames(folder.path(), {"huge.inp"}), std::vector<std::string>{});
#endif
}

// A console that nobody reads any more (wdnpart ... 2>&1 | head -1) does not stop the run:
// the same files and the same exit status as with a console.
TEST(BadInput, AConsoleClosedAfterTheFirstLine) {
    const std::vector<std::string> complete = completeOutputs();
    for (const bool failing_run : {false, true}) {
        TempDir folder;
        const fs::path input = copyInto(testing::examplePath(), folder.path(), "net.inp");
        // The failing run has a message to write near its end, long after the reader has gone.
        if (failing_run) fs::create_directory(input.string() + ".pipes.txt");
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dup2(ends[1], STDOUT_FILENO);
            dup2(ends[1], STDERR_FILENO);
            // The child must drop its copy of the read end. If the tool inherited it, the pipe
            // would still have a reader and its writes would never fail, so the test would show
            // nothing.
            close(ends[0]);
            close(ends[1]);
            // _exit leaves the child without running the exit handlers or flushing the buffers it
            // copied from the test process. Status 127 is neither of the expected ones, so a
            // failed chdir or exec shows up as a test failure.
            if (chdir(folder.path().c_str()) != 0) _exit(127);
            execl(WDNPART_BINARY, WDNPART_BINARY, input.c_str(), "4", "1", "1", "1.0", "0", "5", nullptr);
            _exit(127);
        }
        // The parent's own write end must go first: while it is open, the read below would wait
        // for ever if the child ended without a word.
        close(ends[1]);
        std::string first;  // what head -1 reads before it goes
        // Takes two bytes at most, one at a time, which proves that the tool has begun to write;
        // end of file or an error ends the loop too.
        for (char c = 0; first.size() < 2 && read(ends[0], &c, 1) == 1;) first += c;
        // This was the last read end. From here on the tool's writes raise SIGPIPE, which ends a
        // process by default, or fail with EPIPE if the signal is ignored.
        close(ends[0]);
        int status = 0;
        waitpid(child, &status, 0);
        const std::string label = failing_run ? "a run that fails" : "a run that succeeds";
        // A death by SIGPIPE would be caught here, before the exit status is read, which has a
        // meaning only after a normal end.
        ASSERT_TRUE(WIFEXITED(status)) << label << " ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), failing_run ? 2 : 0) << label;
        for (size_t i = 0; i < complete.size(); ++i) {
            // Index 1 is the pipe table, whose name the failing run finds taken by a directory.
            // The other two outputs must be complete all the same.
            if (failing_run && i == 1) continue;
            EXPECT_EQ(readFile(input.string() + output_suffixes[i]), complete[i]) << label << output_suffixes[i];
        }
    }
}

// A second run on a network whose outputs another run is writing refuses at once, touches
// none of them, and says why.
TEST(BadInput, ARunOnOutputsInUseIsRefused) {
    TempDir folder;
    const fs::path input = copyInto(testing::examplePath(), folder.path(), "net.inp");
    for (const char* suffix : output_suffixes) writeFile(input.string() + suffix, "older\n");
    // The test process plays the other run. The lock is taken on the network file, not on an
    // output, and other_run must stay in scope until the tool has ended.
    RunLock other_run;
    ASSERT_EQ(other_run.lockFile(input.string()), RunLock::Result::locked);
    const ProcessResult result = runTool(folder.path(), {input.string(), "4", "1", "1", "1.0", "0", "5"});
    expectRanCleanly(result, "refused");
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.standard_error,
              "\nAnother run is writing the outputs of :" + input.string() + "\n(Fatal Error!)" + application_error);
    for (const char* suffix : output_suffixes) EXPECT_EQ(readFile(input.string() + suffix), "older\n") << suffix;
    // net.inprpt is left out of this list on purpose: the refusal has to come before the engine
    // creates its report.
    EXPECT_EQ(testing::unexpectedNames(folder.path(), {"net.inp", "net.inp.out.inp", "net.inp.pipes.txt",
                                                       "net.inp.nodes.txt"}),
              std::vector<std::string>{});
}

}  // namespace
}  // namespace wdn
