// Runs on a network of 100k links that are killed part way, and two runs on one network at once.
// Whatever happens, each output is absent, the older complete file or the new complete file,
// and the three outputs never come from two different runs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/network_generator.h"
#include "tests/app/tool_runs.h"

namespace wdn {
namespace {

namespace fs = std::filesystem;
using testing::output_suffixes;
using testing::readFile;
using testing::TempDir;
using testing::unexpectedNames;
using testing::writeFile;

const std::string& largeNetwork() {
    static const std::string text = [] {
        GeneratorParameters parameters;
        parameters.links = 100000;
        parameters.single_period = true;  // the engine's part, which dominates, kept short
        return generateNetwork(parameters).text;
    }();
    return text;
}

// A run of the tool started in `folder` on net.inp, not waited for; its console goes to the
// file `console`, outside the folder.
struct StartedRun {
    pid_t pid = -1;
    fs::path console;
};

StartedRun startRun(const fs::path& folder, const std::string& parts, const fs::path& console) {
    StartedRun run{fork(), console};
    if (run.pid == 0) {
        const int out = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        if (out < 0 || in < 0 || chdir(folder.c_str()) != 0) _exit(127);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        execl(WDNPART_BINARY, WDNPART_BINARY, "net.inp", parts.c_str(), "1", "1", "1.0", "0", "5", nullptr);
        _exit(127);
    }
    return run;
}

// The exit status, or 128 + the signal that ended it.
int finish(const StartedRun& run) {
    int status = 0;
    waitpid(run.pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool hasExited(const StartedRun& run) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(run.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

// Waits until `reached` holds for the folder or the run has ended, whichever comes first.
void waitFor(const StartedRun& run, const std::function<bool()>& reached) {
    while (!reached() && !hasExited(run)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

using Outputs = std::vector<std::string>;  // the bytes of each output, in output_suffixes order

// The outputs of a complete run with `parts` zones.
Outputs completeRun(const std::string& parts) {
    TempDir folder, console;
    writeFile(folder / "net.inp", largeNetwork());
    const StartedRun run = startRun(folder.path(), parts, console / "console.txt");
    EXPECT_EQ(finish(run), 0) << readFile(console / "console.txt");
    Outputs outputs;
    for (const char* suffix : output_suffixes) outputs.push_back(readFile(folder / (std::string("net.inp") + suffix)));
    return outputs;
}

bool anyTemporary(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".tmp") != std::string::npos) return true;
    }
    return false;
}

ino_t inode(const fs::path& name) {
    struct stat status {};
    return lstat(name.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Which complete set each output of the folder equals: 0 absent, 1 the first, 2 the second,
// -1 neither.
std::vector<int> matchOutputs(const fs::path& folder, const Outputs& first, const Outputs& second) {
    std::vector<int> matches;
    for (size_t i = 0; i < first.size(); ++i) {
        const fs::path name = folder / (std::string("net.inp") + output_suffixes[i]);
        if (!fs::exists(fs::symlink_status(name))) {
            matches.push_back(0);
            continue;
        }
        const std::string bytes = readFile(name);
        matches.push_back(bytes == first[i] ? 1 : bytes == second[i] ? 2 : -1);
    }
    return matches;
}

std::string describe(const std::vector<int>& matches) {
    std::string text;
    for (size_t i = 0; i < matches.size(); ++i) {
        text += std::string(output_suffixes[i]) + ": ";
        text += matches[i] == 0 ? "absent " : matches[i] == 1 ? "older " : matches[i] == 2 ? "new " : "MIXED OR CUT ";
    }
    return text;
}

// Killed at several points of a run (SIGKILL with older outputs in place, SIGTERM both with
// and without): every output is absent, the older complete file or the new one. SIGTERM also
// leaves no temporary of the tool's or the engine's behind.
TEST(InterruptedRun, EachOutputIsAbsentOlderOrNewAndComplete) {
    const Outputs older = completeRun("8");
    const Outputs complete = completeRun("4");
    struct Point {
        const char* label;
        std::function<bool(const fs::path& folder, const std::vector<ino_t>& planted)> reached;
    };
    const auto replaced = [](size_t output) {
        return [output](const fs::path& folder, const std::vector<ino_t>& planted) {
            const fs::path name = folder / (std::string("net.inp") + output_suffixes[output]);
            return fs::exists(name) && inode(name) != planted[output];
        };
    };
    const Point points[] = {
        {"at once", [](const fs::path&, const std::vector<ino_t>&) { return true; }},
        {"once a temporary exists", [](const fs::path& folder, const std::vector<ino_t>&) { return anyTemporary(folder); }},
        {"once the network copy is in place", replaced(0)},
        {"once the pipe table is in place", replaced(1)},
    };
    struct Kill {
        int signal_number;
        bool older_in_place;
    };
    for (const Kill k : {Kill{SIGKILL, true}, Kill{SIGTERM, true}, Kill{SIGTERM, false}}) {
        for (const Point& point : points) {
            const std::string label = std::string(strsignal(k.signal_number)) +
                                      (k.older_in_place ? " over older outputs " : " ") + point.label;
            TempDir folder, console;
            writeFile(folder / "net.inp", largeNetwork());
            std::vector<ino_t> planted;
            for (size_t i = 0; i < older.size(); ++i) {
                const fs::path name = folder / (std::string("net.inp") + output_suffixes[i]);
                if (k.older_in_place) writeFile(name, older[i]);
                planted.push_back(inode(name));
            }
            const StartedRun run = startRun(folder.path(), "4", console / "console.txt");
            waitFor(run, [&] { return point.reached(folder.path(), planted); });
            kill(run.pid, k.signal_number);
            const int status = finish(run);
            EXPECT_TRUE(status == 0 || status == 128 + k.signal_number) << label << ": " << status;
            const std::vector<int> matches = matchOutputs(folder.path(), complete, older);
            for (size_t i = 0; i < matches.size(); ++i) {
                EXPECT_TRUE(matches[i] == 1 || (matches[i] == 2 && k.older_in_place) ||
                            (matches[i] == 0 && !k.older_in_place))
                    << label << ": " << describe(matches);
            }
            if (k.signal_number == SIGTERM) {
                EXPECT_EQ(unexpectedNames(folder.path(), {"net.inp", "net.inprpt", "net.inp.out.inp", "net.inp.pipes.txt",
                                                          "net.inp.nodes.txt"}),
                          std::vector<std::string>{})
                    << label;
            }
            EXPECT_EQ(readFile(folder / "net.inp"), largeNetwork()) << label;
        }
    }
}

// Two runs on one network in one folder, with 4 and with 8 zones. A run that starts while the
// other writes refuses and changes nothing; the outputs are the complete set of one run.
TEST(ConcurrentRuns, TheSecondRunRefusesAndTheOutputsAreOneRunsSet) {
    const Outputs four = completeRun("4");
    const Outputs eight = completeRun("8");
    const std::string refusal = "\nAnother run is writing the outputs of :net.inp\n(Fatal Error!)\nError in application!";
    for (const bool second_while_first_writes : {true, false}) {
        const std::string label = second_while_first_writes ? "second run started while the first writes"
                                                            : "both runs started together";
        TempDir folder, console;
        writeFile(folder / "net.inp", largeNetwork());
        const StartedRun first = startRun(folder.path(), "4", console / "first.txt");
        if (second_while_first_writes) waitFor(first, [&] { return anyTemporary(folder.path()); });
        const StartedRun second = startRun(folder.path(), "8", console / "second.txt");
        const int first_status = finish(first);
        const int second_status = finish(second);
        const std::string first_console = readFile(console / "first.txt");
        const std::string second_console = readFile(console / "second.txt");
        for (const auto& [status, text] : {std::pair{first_status, first_console}, std::pair{second_status, second_console}}) {
            EXPECT_TRUE(status == 0 || (status == 2 && text.find(refusal) != std::string::npos))
                << label << ": " << status << "\n" << text.substr(0, 2000);
        }
        EXPECT_TRUE(first_status == 0 || second_status == 0) << label;
        // The first run held its outputs when the second started: the second cannot have run.
        if (second_while_first_writes) {
            EXPECT_EQ(second_status, 2) << label;
        }
        const std::vector<int> matches = matchOutputs(folder.path(), four, eight);
        // Both can succeed only one after the other; then the later run's set stands.
        const int set = first_status == 0 && second_status != 0 ? 1 : second_status == 0 && first_status != 0 ? 2 : matches[1];
        EXPECT_TRUE(set == 1 || set == 2) << label << ": " << describe(matches);
        for (size_t i = 0; i < matches.size(); ++i) {
            // The network copy does not depend on the number of zones: both runs write the same.
            const bool either = four[i] == eight[i] && matches[i] > 0;
            EXPECT_TRUE(matches[i] == set || either) << label << ": " << describe(matches);
        }
        EXPECT_EQ(unexpectedNames(folder.path(), {"net.inp", "net.inprpt", "net.inp.out.inp", "net.inp.pipes.txt",
                                                  "net.inp.nodes.txt"}),
                  std::vector<std::string>{})
            << label;
    }
}

}  // namespace
}  // namespace wdn
