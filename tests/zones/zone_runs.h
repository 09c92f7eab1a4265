#pragma once

// Running the built wdnzones and reading what it printed and wrote.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace wdn::testing {

inline ProcessResult runZones(const std::vector<std::string>& arguments, const std::filesystem::path& folder) {
    std::vector<std::string> argv = {WDNZONES_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProgram(WDNZONES_BINARY, argv, folder);
}

// The value of the summary line "label: value".
inline std::string summaryValue(const std::string& summary, const std::string& label) {
    const std::string key = "\n" + label + ": ";
    const size_t at = ("\n" + summary).find(key);
    if (at == std::string::npos) return "<missing " + label + ">";
    const size_t start = at + key.size() - 1;
    return summary.substr(start, summary.find('\n', start) - start);
}

inline std::vector<std::string> filesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The Status column of a pipe in the saved network's [PIPES] section.
inline bool pipeSavedClosed(const std::string& inp, const std::string& pipe) {
    const size_t section = inp.find("[PIPES]");
    const size_t at = inp.find("\n " + pipe + " ", section);
    return at != std::string::npos && inp.substr(at, inp.find('\n', at + 1) - at).find("CLOSED") != std::string::npos;
}

#ifdef WDNPART_PYTHON3
// Runs `script` with Debian's Python in `folder` on the given files, as a user loading the
// outputs would.
inline ProcessResult runPython(const std::filesystem::path& folder, const std::string& script,
                               const std::vector<std::string>& files) {
    writeFile(folder / "load.py", script);
    std::vector<std::string> argv = {WDNPART_PYTHON3, "load.py"};
    argv.insert(argv.end(), files.begin(), files.end());
    return runProgram(WDNPART_PYTHON3, argv, folder);
}
#endif

}  // namespace wdn::testing
