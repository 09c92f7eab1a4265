#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace wdn::testing {

// What a run of a program left behind.
struct ProcessResult {
    int exit_status = -1;  // -1 when it did not end normally (signal)
    int signal = 0;
    std::string standard_output;
    std::string standard_error;
};

// Runs `program` with `arguments` (argument 0 is the program path itself), standard
// input from /dev/null unless `standard_input` is given, in `working_directory`.
ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& working_directory = std::filesystem::current_path(),
                         const std::string& standard_input = {});

// Runs a built tool with `values` as its arguments after the program path.
ProcessResult runTool(const std::string& binary, const std::filesystem::path& working_directory,
                      const std::vector<std::string>& values);

// While it lives, this process and the programs it starts have the soft limit `value` on
// `resource` (setrlimit). With RLIMIT_FSIZE no file can grow beyond `value` bytes: a write past
// that fails as on a disk that fills up (SIGXFSZ is ignored meanwhile); with RLIMIT_AS an
// allocation past `value` bytes of address space fails.
class ProcessLimit {
public:
    ProcessLimit(int resource, unsigned long long value);
    ~ProcessLimit();
    ProcessLimit(const ProcessLimit&) = delete;
    ProcessLimit& operator=(const ProcessLimit&) = delete;

private:
    int resource_;
    unsigned long long previous_soft_;
    void (*previous_handler_)(int);
};

// A disk that fills up after `bytes` bytes of every file.
struct FileSizeLimit : ProcessLimit {
    explicit FileSizeLimit(unsigned long long bytes);
};

// A FIFO (no writer ever opens it) and a bound Unix socket in `folder`, named `stem` + ".fifo"
// and `stem` + ".socket"; the socket lives as long as this object.
class NonRegularFiles {
public:
    NonRegularFiles(const std::filesystem::path& folder, const std::string& stem);
    ~NonRegularFiles();
    NonRegularFiles(const NonRegularFiles&) = delete;
    NonRegularFiles& operator=(const NonRegularFiles&) = delete;
    std::filesystem::path fifo, socket;

private:
    int socket_descriptor_ = -1;
};

// A FIFO at `name` that a thread of its own drains, for an output written through it.
class DrainedFifo {
public:
    explicit DrainedFifo(const std::filesystem::path& name);
    ~DrainedFifo();
    DrainedFifo(const DrainedFifo&) = delete;
    DrainedFifo& operator=(const DrainedFifo&) = delete;
    // Every byte read once the writers have closed it; a reader still waiting for a writer
    // is released.
    std::string finish();
    // True while a FIFO (not a file put in its place) stands at the name.
    bool stillAFifo() const;

private:
    std::filesystem::path name_;
    std::string bytes_;
    int handle_ = -1;
    std::atomic<bool> done_{false};
    std::thread reader_;
};

// The names in `folder` that are not in `expected` (temporaries left behind, for instance).
std::vector<std::string> unexpectedNames(const std::filesystem::path& folder, const std::vector<std::string>& expected);

// The tab-separated fields of one table row (a value followed by a tab ends there).
std::vector<std::string> splitTabs(const std::string& line);

// A fresh empty folder under the system's temporary folder, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// File descriptor 1 sent to a temporary file for as long as this lives: what a library
// below the console sink (METIS) prints there itself.
class StandardOutputFile {
public:
    StandardOutputFile();
    ~StandardOutputFile();
    StandardOutputFile(const StandardOutputFile&) = delete;
    StandardOutputFile& operator=(const StandardOutputFile&) = delete;
    // Everything written to file descriptor 1 so far.
    std::string written() const;

private:
    TempDir folder_;
    int saved_ = -1;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// Private copies of the project's fixtures and example and of the shared networks, made once
// per test process: whatever a test writes beside them stays in its temporary folder.
std::filesystem::path fixturePath(const std::string& name);
std::filesystem::path sharedNetworkPath(const std::string& name);
std::filesystem::path examplePath();

// The .inp files of the shared folder, sorted by name.
std::vector<std::string> sharedNetworkNames();

// `text` with every character but letters and digits made '_': a test parameter's name.
std::string parameterName(const std::string& text);

// Copies `source` into `folder` so that the tool writes its outputs there.
std::filesystem::path copyInto(const std::filesystem::path& source, const std::filesystem::path& folder,
                               const std::string& name = {});

}  // namespace wdn::testing
