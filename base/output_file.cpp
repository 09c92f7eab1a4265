#include "base/output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <random>
#include <utility>

namespace wdn {

namespace {

// The live temporaries, readable from a signal handler: fixed slots, no allocation. A slot is
// claimed, filled and only then marked live, so that the handler never reads a half-copied name.
constexpr size_t registry_slots = 64;
constexpr size_t registry_name_max = 4096;
enum SlotState : int { slot_free, slot_filling, slot_live };
struct RegistrySlot {
    std::atomic<int> state{slot_free};
    std::array<char, registry_name_max> name{};
};
std::array<RegistrySlot, registry_slots> registry;

constexpr int removing_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Creations under way (begun, not yet registered), and whether a handler is removing files.
std::atomic<int> creations{0};
std::atomic<bool> ending{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// The signal mask a thread had before its creation began; creations do not nest.
thread_local sigset_t mask_before_creation;

extern "C" void removeTemporariesAndEnd(int signal_number) {
    const int saved_errno = errno;
    ending.store(true);
    // Another thread may have created a file it has not registered yet; it does so at once.
    const timespec pause{0, 1000000};
    while (creations.load() > 0) nanosleep(&pause, nullptr);
    for (RegistrySlot& slot : registry) {
        if (slot.state.load(std::memory_order_acquire) == slot_live) unlink(slot.name.data());
    }
    errno = saved_errno;
    // The handler was installed to act once: the signal, blocked while it runs, now ends the
    // process with its default action, so the parent sees the signal as the cause.
    raise(signal_number);
}

// A suffix that another process creating names in the same folder at the same moment is
// unlikely to pick; an existing name is skipped anyway by the exclusive creation.
std::string randomSuffix() {
    static std::atomic<uint64_t> counter{0};
    thread_local std::mt19937_64 generator{std::random_device{}() ^ (static_cast<uint64_t>(getpid()) << 32)};
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    uint64_t bits = generator() ^ counter.fetch_add(1, std::memory_order_relaxed);
    std::string suffix;
    for (int i = 0; i < 8; ++i) {
        suffix += letters[bits % (sizeof letters - 1)];
        bits /= sizeof letters - 1;
    }
    return suffix;
}

// The folder holding `name`, for syncing a rename into it.
std::string folderOf(const std::string& name) {
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return name.substr(0, slash);
}

// A file system that has no locks at all (ENOLCK, EOPNOTSUPP) does not stop the run: it
// goes on unlocked, as every run did before there was a lock.
bool lockedOrUnlockable(int descriptor) {
    return flock(descriptor, LOCK_EX | LOCK_NB) == 0 || errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

int registerTemporary(const std::string& name) {
    if (name.size() >= registry_name_max) return -1;
    for (size_t i = 0; i < registry.size(); ++i) {
        int expected = slot_free;
        if (!registry[i].state.compare_exchange_strong(expected, slot_filling, std::memory_order_acq_rel)) continue;
        std::memcpy(registry[i].name.data(), name.c_str(), name.size() + 1);
        registry[i].state.store(slot_live, std::memory_order_release);
        return static_cast<int>(i);
    }
    return -1;
}

void unregisterTemporary(int slot) {
    if (slot >= 0) registry[static_cast<size_t>(slot)].state.store(slot_free, std::memory_order_release);
}

bool beginTemporaryCreation() {
    sigset_t removing;
    sigemptyset(&removing);
    for (const int signal_number : removing_signals) sigaddset(&removing, signal_number);
    pthread_sigmask(SIG_BLOCK, &removing, &mask_before_creation);
    creations.fetch_add(1);
    if (!ending.load()) return true;
    endTemporaryCreation();
    return false;
}

void endTemporaryCreation() {
    creations.fetch_sub(1);
    pthread_sigmask(SIG_SETMASK, &mask_before_creation, nullptr);
}

void guardOutputs() {
    struct sigaction removing {};
    removing.sa_handler = removeTemporariesAndEnd;
    removing.sa_flags = SA_RESETHAND;
    sigemptyset(&removing.sa_mask);
    for (const int signal_number : removing_signals) sigaddset(&removing.sa_mask, signal_number);
    for (const int signal_number : removing_signals) {
        struct sigaction previous {};
        // A signal the starting process chose to ignore stays ignored (nohup, background jobs).
        if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(signal_number, &removing, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      registry_slot_(std::exchange(other.registry_slot_, -1)),
      failed_(other.failed_),
      writes_through_(other.writes_through_) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        discard();
        target_ = std::move(other.target_);
        temporary_ = std::move(other.temporary_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        registry_slot_ = std::exchange(other.registry_slot_, -1);
        failed_ = other.failed_;
        writes_through_ = other.writes_through_;
    }
    return *this;
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::writesThrough(const std::string& target) {
    struct stat existing {};
    return lstat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode) &&
           !S_ISDIR(existing.st_mode);
}

bool OutputFile::create(const std::string& target, int access) {
    discard();
    failed_ = false;
    writes_through_ = false;
    struct stat existing {};
    const bool exists = lstat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        errno = EISDIR;
        return false;
    }
    target_ = target;
    // A rename would put a regular file where the device or FIFO stood (/dev/null, for root).
    if (exists && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) {
        descriptor_ = open(target.c_str(), access | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (descriptor_ < 0) return false;
        struct stat opened {};
        if (fstat(descriptor_, &opened) == 0 && !S_ISREG(opened.st_mode)) return writes_through_ = true;
        close(std::exchange(descriptor_, -1));  // replaced by a regular file meanwhile
    }
    // No signal may come between the file's creation and its registration: it would stay behind.
    if (!beginTemporaryCreation()) {
        errno = EINTR;
        return false;
    }
    for (int attempt = 0; attempt < 100 && descriptor_ < 0; ++attempt) {
        temporary_ = target + ".tmp" + randomSuffix();
        descriptor_ = open(temporary_.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor_ < 0 && errno != EEXIST) break;
    }
    const int error = errno;
    if (descriptor_ >= 0) registry_slot_ = registerTemporary(temporary_);
    endTemporaryCreation();
    if (descriptor_ >= 0) return true;
    temporary_.clear();
    errno = error;
    return false;
}

bool OutputFile::write(const char* bytes, size_t size) {
    if (descriptor_ < 0 || failed_) return failed_ = true, false;
    while (size > 0) {
        const ssize_t written = ::write(descriptor_, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return failed_ = true, false;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool OutputFile::truncate(size_t size) {
    if (descriptor_ < 0 || failed_) return failed_ = true, false;
    if (ftruncate(descriptor_, static_cast<off_t>(size)) != 0 ||
        lseek(descriptor_, static_cast<off_t>(size), SEEK_SET) < 0) {
        failed_ = true;
    }
    return !failed_;
}

bool OutputFile::sync() {
    if (descriptor_ < 0 || failed_) return failed_ = true, false;
    if (!writes_through_ && fsync(descriptor_) != 0) failed_ = true;
    return !failed_;
}

bool OutputFile::commit() {
    if (descriptor_ < 0) return false;
    bool ok = !failed_;
    if (writes_through_) return close(std::exchange(descriptor_, -1)) == 0 && ok;
    ok = fsync(descriptor_) == 0 && ok;
    ok = close(std::exchange(descriptor_, -1)) == 0 && ok;
    ok = ok && rename(temporary_.c_str(), target_.c_str()) == 0;
    if (!ok) {
        discard();
        return false;
    }
    unregisterTemporary(std::exchange(registry_slot_, -1));
    temporary_.clear();
    // The rename itself reaches the disk with the folder; a failure here leaves the new file in
    // place all the same.
    const int folder = open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

void OutputFile::discard() {
    if (descriptor_ >= 0) close(std::exchange(descriptor_, -1));
    if (!temporary_.empty()) unlink(temporary_.c_str());
    unregisterTemporary(std::exchange(registry_slot_, -1));
    temporary_.clear();
}

RunLock::~RunLock() { release(); }

void RunLock::release() {
    if (descriptor_ < 0) return;
    // Removed while still locked: a run that opened the old file meanwhile finds, once it has
    // the lock, that the name no longer leads to it, and starts again with a new one.
    if (!removed_name_.empty()) unlink(removed_name_.c_str());
    unregisterTemporary(std::exchange(registry_slot_, -1));
    close(std::exchange(descriptor_, -1));
    removed_name_.clear();
}

RunLock::Result RunLock::lockFile(const std::string& name) {
    release();
    // Never blocks on the open, whatever the name leads to.
    const int descriptor = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return Result::failed;
    if (!lockedOrUnlockable(descriptor)) {
        const bool busy = errno == EWOULDBLOCK;
        close(descriptor);
        return busy ? Result::busy : Result::failed;
    }
    descriptor_ = descriptor;
    return Result::locked;
}

RunLock::Result RunLock::lockBeside(const std::string& name) {
    release();
    while (true) {
        const int descriptor = open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (descriptor < 0) return Result::failed;
        struct stat opened {};
        // An empty regular file is a lock file, left behind by a run that was killed; anything
        // else by that name is someone's file and stays untouched.
        if (fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_size != 0) {
            close(descriptor);
            return Result::failed;
        }
        if (!lockedOrUnlockable(descriptor)) {
            const bool busy = errno == EWOULDBLOCK;
            close(descriptor);
            return busy ? Result::busy : Result::failed;
        }
        struct stat named {};
        if (lstat(name.c_str(), &named) == 0 && sameFile(opened, named)) {
            descriptor_ = descriptor;
            removed_name_ = name;
            registry_slot_ = registerTemporary(name);
            return Result::locked;
        }
        close(descriptor);  // its holder removed it meanwhile
    }
}

}  // namespace wdn
