/*
 * Runs programs under test and gives tests their surroundings: scratch folders, private input
 * copies, resource limits, pipes and redirected output. A tool run goes through runTool to
 * runProgram, which forks, executes the binary and gathers both outputs before it reaps the child.
 * Most of the classes change something about the process or the file system in their constructor
 * and undo it in their destructor, so scope decides how long the effect lasts. Setup that fails
 * throws std::runtime_error, while the clean-up of folders ignores errors.
 */
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace wdn::testing {

namespace {

// Drains both pipes together so that neither can fill up and stall the child.
void collectOutput(int out_fd, int err_fd, std::string& out, std::string& err) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    int open_count = 2;
    char buffer[65536];
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            // A hang-up sets revents although only POLLIN was asked for, so an end closed without
            // output also reaches the read below, which then returns 0.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? out : err).append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                // poll skips entries with a negative descriptor, so the other pipe can still be
                // waited for without this one waking the loop again.
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
}

}  // namespace

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& working_directory, const std::string& standard_input) {
    int out_pipe[2], err_pipe[2], in_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0 || pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in_pipe[0], STDIN_FILENO);
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        // The originals must go once they are duplicated: a copy of the input pipe's write end
        // kept here would stop the child from ever seeing the end of its own input.
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], in_pipe[0], in_pipe[1]}) close(fd);
        if (chdir(working_directory.c_str()) != 0) _exit(127);
        std::vector<char*> argv;
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails; a failed chdir gives the same status 127. _exit leaves
        // without running the static destructors or flushing stdio buffers inherited from the test
        // process.
        _exit(127);
    }
    // The parent gives up the child's ends. If it kept a write end open, the reads in
    // collectOutput would never reach end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    close(in_pipe[0]);
    // Small inputs fit the pipe buffer; the tool reads at most one character.
    if (!standard_input.empty()) {
        ssize_t written = write(in_pipe[1], standard_input.data(), standard_input.size());
        (void)written;
    }
    // With no input given, this makes the child's first read report end of file at once.
    close(in_pipe[1]);
    ProcessResult result;
    // Must come before waitpid: a child blocked on a full pipe would never exit, and the wait
    // would not return.
    collectOutput(out_pipe[0], err_pipe[0], result.standard_output, result.standard_error);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "wdnpart-test-XXXXXX").string();
    // mkdtemp writes the unique name over the six X characters in place, which is why the pattern
    // is a mutable string.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The overload taking an error code keeps a failed removal from throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

StandardOutputFile::StandardOutputFile() {
    // Text still buffered from before belongs to the old output; without this flush it would land
    // in the file.
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int file = open((folder_ / "standard_output").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (saved_ < 0 || file < 0) throw std::runtime_error("cannot redirect the standard output");
    dup2(file, STDOUT_FILENO);
    close(file);
}

StandardOutputFile::~StandardOutputFile() {
    // Flushed while descriptor 1 still points at the file, so that captured text does not spill
    // onto the restored output. The folder member is destroyed after this body, hence after the
    // switch back.
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
}

std::string StandardOutputFile::written() const {
    std::fflush(stdout);
    return readFile(folder_ / "standard_output");
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

namespace {

// The engine writes its report file beside the network it opens, and the tool its tables:
// tests get private copies, so that neither the source tree nor the shared networks are
// ever written to. One folder per test process, removed by that process only (children
// forked by a test also run the static destructors).
class PrivateCopies {
public:
    PrivateCopies() : owner_(getpid()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "wdnpart-inputs-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
    }
    ~PrivateCopies() {
        if (getpid() != owner_) return;
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    PrivateCopies(const PrivateCopies&) = delete;
    PrivateCopies& operator=(const PrivateCopies&) = delete;

    // The origin becomes a subfolder, so a fixture and a shared network of the same name stay
    // apart. A copy already there is returned as it stands, with whatever a test has changed in
    // it. For a source that does not exist, the result is a path in an existing folder with no
    // file at it.
    std::filesystem::path copyOf(const std::filesystem::path& source, const std::string& origin) {
        const std::filesystem::path target = folder_ / origin / source.filename();
        if (!std::filesystem::exists(target)) {
            std::filesystem::create_directories(target.parent_path());
            if (std::filesystem::exists(source)) {
                std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
            }
        }
        return target;
    }

private:
    pid_t owner_;
    std::filesystem::path folder_;
};

std::filesystem::path privateCopy(const std::filesystem::path& source, const std::string& origin) {
    // Created at the first request and shared by all later ones, then destroyed when the process
    // exits.
    static PrivateCopies copies;
    return copies.copyOf(source, origin);
}

}  // namespace

std::filesystem::path fixturePath(const std::string& name) {
    return privateCopy(std::filesystem::path(WDNPART_FIXTURES) / name, "fixtures");
}

std::filesystem::path sharedNetworkPath(const std::string& name) {
    return privateCopy(std::filesystem::path(WDNPART_SHARED_NETWORKS) / name, "shared");
}

std::filesystem::path examplePath() {
    return privateCopy(std::filesystem::path(WDNPART_SOURCE_DIR) / "examples" / "example.inp", "examples");
}

std::vector<std::string> sharedNetworkNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(WDNPART_SHARED_NETWORKS)) {
        if (entry.path().extension() == ".inp") names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order; sorting keeps the list the same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

std::filesystem::path copyInto(const std::filesystem::path& source, const std::filesystem::path& folder,
                               const std::string& name) {
    auto target = folder / (name.empty() ? source.filename().string() : name);
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
    return target;
}

ProcessResult runTool(const std::string& binary, const std::filesystem::path& working_directory,
                      const std::vector<std::string>& values) {
    std::vector<std::string> arguments{binary};
    arguments.insert(arguments.end(), values.begin(), values.end());
    return runProgram(binary, arguments, working_directory);
}

ProcessLimit::ProcessLimit(int resource, unsigned long long value) : resource_(resource) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0) throw std::runtime_error("getrlimit failed");
    previous_soft_ = limit.rlim_cur;
    // Only the soft limit moves. The hard limit stays, so the destructor can raise the soft one
    // again without privileges.
    limit.rlim_cur = value;
    // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error instead.
    // Ignored signals stay ignored across fork and exec, so started programs behave the same way.
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(resource, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

ProcessLimit::~ProcessLimit() {
    rlimit limit{};
    // Reads the limits afresh to keep the current hard limit, then puts back only the soft one.
    getrlimit(resource_, &limit);
    limit.rlim_cur = previous_soft_;
    setrlimit(resource_, &limit);
    std::signal(SIGXFSZ, previous_handler_);
}

FileSizeLimit::FileSizeLimit(unsigned long long bytes) : ProcessLimit(RLIMIT_FSIZE, bytes) {}

NonRegularFiles::NonRegularFiles(const std::filesystem::path& folder, const std::string& stem)
    : fifo(folder / (stem + ".fifo")), socket(folder / (stem + ".socket")) {
    if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    // The global qualifier is needed because the member named socket hides the function.
    socket_descriptor_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The name needs room for its terminator: with a sun_path of 108 bytes, 107 characters fit and
    // 108 are refused.
    if (socket.string().size() >= sizeof address.sun_path) throw std::runtime_error("socket name too long");
    std::strcpy(address.sun_path, socket.c_str());
    if (bind(socket_descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("bind failed");
}

// Closing does not remove either name; both stay until their folder is cleared.
NonRegularFiles::~NonRegularFiles() { close(socket_descriptor_); }

DrainedFifo::DrainedFifo(const std::filesystem::path& name) : name_(name) {
    if (mkfifo(name_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    // Reaches the FIFO even once a file has been renamed over its name, without opening it.
    handle_ = open(name_.c_str(), O_PATH | O_CLOEXEC);
    if (handle_ < 0) throw std::runtime_error("cannot hold the FIFO");
    // Started last, since the thread uses handle_. Its open blocks until a writer appears, and
    // reading ends when the last writer closes. Each way out sets done_, which finish() waits for.
    reader_ = std::thread([this] {
        const int descriptor = open(("/proc/self/fd/" + std::to_string(handle_)).c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) return done_.store(true);
        char buffer[4096];
        ssize_t got;
        while ((got = read(descriptor, buffer, sizeof buffer)) > 0) bytes_.append(buffer, static_cast<size_t>(got));
        close(descriptor);
        done_.store(true);
    });
}

DrainedFifo::~DrainedFifo() {
    // The thread must be joined first: destroying a joinable std::thread terminates the process,
    // and the thread opens the FIFO through handle_.
    finish();
    close(handle_);
}

// Waits for writers that still hold the FIFO open. A second call finds nothing to join and returns
// the same bytes, which are read only after the join.
std::string DrainedFifo::finish() {
    if (reader_.joinable()) {
        // Opening both ends never blocks and lets a reader that saw no writer yet read its end.
        while (!done_.load()) {
            const int release = open(("/proc/self/fd/" + std::to_string(handle_)).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            // Holding the descriptor for a moment gives the blocked reader time to complete its
            // open; closing it then yields end of file. The loop repeats until the reader reports
            // that it is done.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (release >= 0) close(release);
        }
        reader_.join();
    }
    return bytes_;
}

bool DrainedFifo::stillAFifo() const {
    struct stat status {};
    // lstat does not follow links, so a symbolic link at the name counts as a replacement, and a
    // missing name gives false.
    return lstat(name_.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

// Looks at the top level only, and does not report expected names that are absent: a folder with
// a, b and x against a, b and c gives just x.
std::vector<std::string> unexpectedNames(const std::filesystem::path& folder, const std::vector<std::string>& expected) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(expected.begin(), expected.end(), name) == expected.end()) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Empty fields in the middle are kept: "a", tab, tab, "b", tab gives "a", "" and "b". An empty
// line gives no fields.
std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream row(line);
    while (std::getline(row, field, '\t')) fields.push_back(field);
    return fields;
}

std::string parameterName(const std::string& text) {
    std::string name = text;
    for (char& c : name) {
        // The cast matters because isalnum is undefined for negative char values. "Net-1.inp"
        // becomes "Net_1_inp"; "a-b" and "a.b" both become "a_b".
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

}  // namespace wdn::testing
