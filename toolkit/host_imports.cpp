// The host side of the engine: the 19 functions the module imports from its emscripten
// runtime, served over POSIX. The guest speaks the WASI/emscripten numbering of errno
// values and open flags; both are translated here explicitly, never passed through. The
// guest reaches only descriptors it opened itself (plus 0, 1, 2), and every guest address
// is checked against the guest memory before the host touches it.
//
// A host import that traps (abort, exit) leaves by longjmp: no object with a destructor may
// live in these frames.

#include <fcntl.h>
#include <locale.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/output_file.h"
#include "toolkit/engine.h"
#include "toolkit/engine_instance.h"
#include "toolkit/messages.h"
#include "toolkit/numeric_factor.h"
#include "toolkit/project_layout.h"
#include "toolkit/symbolic_factorisation.h"
#include "toolkit/toolkit_state.h"

struct Z_env_instance_t {
    int unused;
};
struct Z_wasi_snapshot_preview1_instance_t {
    int unused;
};

namespace wdn::engine {
namespace {

// errno values as the guest numbers them (WASI).
namespace guest_errno {
constexpr uint32_t toobig = 1, acces = 2, again = 6, badf = 8, busy = 10, exist = 20, fault = 21,
                   fbig = 22, intr = 27, inval = 28, io = 29, isdir = 31, loop = 32, mfile = 33,
                   mlink = 34, nametoolong = 37, nfile = 41, nodev = 43, noent = 44, nomem = 48,
                   nospc = 51, nosys = 52, notdir = 54, notempty = 55, notsup = 58, notty = 59,
                   nxio = 60, overflow = 61, perm = 63, pipe = 64, range = 68, rofs = 69,
                   spipe = 70, txtbsy = 74, xdev = 75;
}

uint32_t guestErrno(int host_errno) {
    switch (host_errno) {
        case E2BIG: return guest_errno::toobig;
        case EACCES: return guest_errno::acces;
        case EAGAIN: return guest_errno::again;
        case EBADF: return guest_errno::badf;
        case EBUSY: return guest_errno::busy;
        case EEXIST: return guest_errno::exist;
        case EFAULT: return guest_errno::fault;
        case EFBIG: return guest_errno::fbig;
        case EINTR: return guest_errno::intr;
        case EINVAL: return guest_errno::inval;
        case EIO: return guest_errno::io;
        case EISDIR: return guest_errno::isdir;
        case ELOOP: return guest_errno::loop;
        case EMFILE: return guest_errno::mfile;
        case EMLINK: return guest_errno::mlink;
        case ENAMETOOLONG: return guest_errno::nametoolong;
        case ENFILE: return guest_errno::nfile;
        case ENODEV: return guest_errno::nodev;
        case ENOENT: return guest_errno::noent;
        case ENOMEM: return guest_errno::nomem;
        case ENOSPC: return guest_errno::nospc;
        case ENOSYS: return guest_errno::nosys;
        case ENOTDIR: return guest_errno::notdir;
        case ENOTEMPTY: return guest_errno::notempty;
        case ENOTSUP: return guest_errno::notsup;
        case ENOTTY: return guest_errno::notty;
        case ENXIO: return guest_errno::nxio;
        case EOVERFLOW: return guest_errno::overflow;
        case EPERM: return guest_errno::perm;
        case EPIPE: return guest_errno::pipe;
        case ERANGE: return guest_errno::range;
        case EROFS: return guest_errno::rofs;
        case ESPIPE: return guest_errno::spipe;
        case ETXTBSY: return guest_errno::txtbsy;
        case EXDEV: return guest_errno::xdev;
        default: return guest_errno::io;
    }
}

// The emscripten syscalls return minus the errno.
uint32_t syscallFailure(uint32_t guest_error) { return static_cast<uint32_t>(-static_cast<int32_t>(guest_error)); }
uint32_t syscallFailureFromHost() { return syscallFailure(guestErrno(errno)); }

// Open flags as the guest numbers them (emscripten's musl).
namespace guest_open {
constexpr uint32_t access_mode = 03, read_only = 0, write_only = 01, read_write = 02;
constexpr uint32_t create = 0100, exclusive = 0200, no_ctty = 0400, truncate = 01000, append = 02000,
                   non_block = 04000, dsync = 010000, large_file = 0100000, directory = 0200000,
                   no_follow = 0400000, close_on_exec = 02000000, sync = 04010000;
constexpr uint32_t known = access_mode | create | exclusive | no_ctty | truncate | append | non_block |
                           dsync | large_file | directory | no_follow | close_on_exec | sync;
}  // namespace guest_open

// Host flags for guest flags, or -1 for a combination the host layer does not offer.
int hostOpenFlags(uint32_t flags) {
    if ((flags & ~guest_open::known) != 0) return -1;
    int host = 0;
    switch (flags & guest_open::access_mode) {
        case guest_open::read_only: host = O_RDONLY; break;
        case guest_open::write_only: host = O_WRONLY; break;
        case guest_open::read_write: host = O_RDWR; break;
        default: return -1;
    }
    if (flags & guest_open::create) host |= O_CREAT;
    if (flags & guest_open::exclusive) host |= O_EXCL;
    if (flags & guest_open::no_ctty) host |= O_NOCTTY;
    if (flags & guest_open::truncate) host |= O_TRUNC;
    if (flags & guest_open::append) host |= O_APPEND;
    if (flags & guest_open::non_block) host |= O_NONBLOCK;
    if ((flags & guest_open::sync) == guest_open::sync) {
        host |= O_SYNC;
    } else if (flags & guest_open::dsync) {
        host |= O_DSYNC;
    }
    if (flags & guest_open::directory) host |= O_DIRECTORY;
    if (flags & guest_open::no_follow) host |= O_NOFOLLOW;
    // The engine's files never pass to a child process, whatever the guest asked.
    return host | O_CLOEXEC;
}

// fcntl commands, *at() arguments and seek origins as the guest numbers them.
constexpr int32_t guest_at_fdcwd = -100;
constexpr uint32_t guest_at_removedir = 0x200;
constexpr uint32_t guest_f_dupfd = 0, guest_f_getfd = 1, guest_f_setfd = 2, guest_f_getfl = 3,
                   guest_f_setfl = 4, guest_f_getlk = 12, guest_f_setlk = 13, guest_f_setlkw = 14,
                   guest_f_dupfd_cloexec = 1030;
constexpr int16_t guest_f_unlck = 2;
constexpr uint32_t guest_whence_set = 0, guest_whence_cur = 1, guest_whence_end = 2;
constexpr uint32_t guest_clock_realtime = 0, guest_clock_monotonic = 1, guest_clock_process = 2,
                   guest_clock_thread = 3;

constexpr uint64_t wasm_page = 65536;
constexpr uint64_t guest_heap_max = 2147483648u;  // the glue's getHeapMax
constexpr size_t guest_path_max = 4096;

// One slot per guest descriptor.
struct GuestFile {
    int host = -1;        // -1: free
    uint32_t flags = 0;   // the guest's open flags, for F_GETFL
    bool console = false; // 0, 1, 2: shared with the tool, never closed by the guest
    // An output the guest creates afresh (its report, a saved network), put in place at the
    // close: the target is either the old file or the whole new one (see OutputFile).
    OutputFile output;
};
constexpr size_t guest_fd_limit = 64;

// A temporary of the guest's; while its file exists the signal handlers know its name too.
struct TemporaryFile {
    std::string path;
    bool present = false;
    int registry_slot = -1;
};

GuestFile plainFile(int host_fd, uint32_t flags, bool console) {
    GuestFile file;
    file.host = host_fd;
    file.flags = flags;
    file.console = console;
    return file;
}

}  // namespace

// One instance of the module with everything the host keeps for it.
struct Engine {
    Z_epanet_instance_t module{};
    Z_env_instance_t env{};
    Z_wasi_snapshot_preview1_instance_t wasi{};
    bool created = false;
    bool checked = false;  // on the checked copy of the translation
    std::array<GuestFile, guest_fd_limit> files{};
    // Names the guest reserved by creating them exclusively, and whether a file of the
    // guest's own lies there now. EPANET reserves its temporary names with mkstemp in the
    // working folder, removes the files at once and creates them again when it needs them.
    std::vector<TemporaryFile> temporary_files;
    const char* stop_reason = nullptr;
    EngineOutputFailure output_failure;  // the first of the guest's outputs that failed
    FactorisationScratch factorisation;  // during the symbolic factorisation only
    NumericFactor numeric;               // the linear solution's recorded structure
    toolkit_state::Toolkit toolkit;
    // A separate engine keeps the outputs it closes under their temporary names instead of
    // putting them in place (SeparateEngine).
    bool holds_outputs = false;
    std::vector<OutputFile> held_outputs;
};

namespace {

Engine& primaryEngine() {
    static Engine engine;
    return engine;
}

// The engine of the thread's classic calls while a SeparateEngine::Use is alive on it.
thread_local Engine* bound_engine = nullptr;

Engine& host() {
    Engine* bound = bound_engine;
    return bound != nullptr ? *bound : primaryEngine();
}

// Engines on several threads read the time zone at once. The C library rereads TZ and
// rebuilds its time zone state in tzset, mktime and localtime_r; these calls take it one at
// a time, so that no engine reads that state while another one's call rebuilds it. Nothing
// here traps while the lock is held.
std::mutex time_zone_mutex;

// The separate engines' outputs that shutdownToolkit puts in place.
std::mutex shutdown_outputs_mutex;
std::vector<OutputFile> shutdown_outputs;

GuestFile* guestFile(uint32_t fd) {
    if (fd >= guest_fd_limit) return nullptr;
    GuestFile& file = host().files[fd];
    return file.host < 0 ? nullptr : &file;
}

int32_t freeGuestFd(uint32_t lowest) {
    for (uint32_t fd = lowest; fd < guest_fd_limit; ++fd) {
        if (host().files[fd].host < 0) return static_cast<int32_t>(fd);
    }
    return -1;
}

void noteOutputFailure(const std::string& name, bool created, int error) {
    EngineOutputFailure& failure = host().output_failure;
    if (failure.name.empty()) failure = EngineOutputFailure{name, created, error};
}

// Releases a slot; the consoles are shared with the tool and stay open on the host side. An
// output the guest creates afresh is committed; on a failure its temporary goes and the
// failure is kept.
int releaseSlot(GuestFile& file) {
    int result = 0;
    if (file.output.isOpen() && host().holds_outputs) {
        host().held_outputs.push_back(std::move(file.output));
    } else if (file.output.isOpen()) {
        if (!file.output.commit()) {
            const int error = errno;
            noteOutputFailure(file.output.target(), false, error);
            errno = error;
            result = -1;
        }
    } else if (!file.console) {
        result = close(file.host);
    }
    file = GuestFile{};
    return result;
}

uint32_t load32(uint32_t address) {
    uint32_t value;
    std::memcpy(&value, guestBytes(address), sizeof value);
    return value;
}

void store32(uint32_t address, uint32_t value) { std::memcpy(guestBytes(address), &value, sizeof value); }
void store64(uint32_t address, uint64_t value) { std::memcpy(guestBytes(address), &value, sizeof value); }

// A guest C string of at most guest_path_max bytes, copied into `out`: 0 or a guest errno.
uint32_t guestPath(uint32_t address, char (&out)[guest_path_max + 1]) {
    for (size_t i = 0; i <= guest_path_max; ++i) {
        if (!guestRange(address, i + 1)) return guest_errno::fault;
        char c = static_cast<char>(guestBytes(address)[i]);
        out[i] = c;
        if (c == '\0') return 0;
    }
    return guest_errno::nametoolong;
}

// The host directory descriptor for a guest one: AT_FDCWD or a descriptor of the guest's.
bool hostDirectory(uint32_t guest_dirfd, int& host_dirfd) {
    if (static_cast<int32_t>(guest_dirfd) == guest_at_fdcwd) {
        host_dirfd = AT_FDCWD;
        return true;
    }
    const GuestFile* file = guestFile(guest_dirfd);
    if (file == nullptr) return false;
    host_dirfd = file->host;
    return true;
}

std::string absolutePath(int host_dirfd, const char* path) {
    if (path[0] == '/' || host_dirfd != AT_FDCWD) return path;
    char cwd[guest_path_max + 1];
    if (getcwd(cwd, sizeof cwd) == nullptr) return path;
    return std::string(cwd) + "/" + path;
}

TemporaryFile* temporaryFile(const std::string& path) {
    for (auto& file : host().temporary_files) {
        if (file.path == path) return &file;
    }
    return nullptr;
}

void markPresent(TemporaryFile& file, bool present) {
    if (present && file.registry_slot < 0) file.registry_slot = registerTemporary(file.path);
    if (!present) unregisterTemporary(std::exchange(file.registry_slot, -1));
    file.present = present;
}

void noteCreated(const std::string& path, bool exclusive) {
    if (auto* file = temporaryFile(path)) {
        markPresent(*file, true);
    } else if (exclusive) {
        markPresent(host().temporary_files.emplace_back(TemporaryFile{path}), true);
    }
}

void noteRemoved(const std::string& path) {
    if (auto* file = temporaryFile(path)) markPresent(*file, false);
}

// Gathers an iovec array for fd_read/fd_write: false if any part lies outside guest memory.
bool iovecsInGuest(uint32_t iovs, uint32_t count) {
    if (!guestRange(iovs, static_cast<uint64_t>(count) * 8)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (!guestRange(load32(iovs + 8 * i), load32(iovs + 8 * i + 4))) return false;
    }
    return true;
}

// fd_read and fd_write: moves the bytes of each iovec in turn, stopping at a short transfer as
// the guest's readv/writev would; an error after some bytes moved reports those bytes.
template <typename Move>
uint32_t transfer(uint32_t fd, uint32_t iovs, uint32_t count, uint32_t result, Move move) {
    GuestFile* file = guestFile(fd);
    if (file == nullptr) return guest_errno::badf;
    if (!iovecsInGuest(iovs, count) || !guestRange(result, 4)) return guest_errno::fault;
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Checked again at use: a read may have overwritten the iovecs themselves.
        uint32_t buffer = load32(iovs + 8 * i);
        uint32_t length = load32(iovs + 8 * i + 4);
        if (!guestRange(buffer, length)) {
            if (total == 0) return guest_errno::fault;
            break;
        }
        if (total + length > INT32_MAX) break;
        ssize_t moved = move(file->host, guestBytes(buffer), length);
        if (moved < 0) {
            if (total == 0) return guestErrno(errno);
            break;
        }
        total += static_cast<uint64_t>(moved);
        if (static_cast<uint32_t>(moved) < length) break;
    }
    store32(result, static_cast<uint32_t>(total));
    return 0;
}

bool hostClock(uint32_t id, clockid_t& clock) {
    switch (id) {
        case guest_clock_realtime: clock = CLOCK_REALTIME; return true;
        case guest_clock_monotonic: clock = CLOCK_MONOTONIC; return true;
        case guest_clock_process: clock = CLOCK_PROCESS_CPUTIME_ID; return true;
        case guest_clock_thread: clock = CLOCK_THREAD_CPUTIME_ID; return true;
        default: return false;
    }
}

// Writes at most 16 characters and the terminator, as the glue does with its 17 bytes.
void storeZoneName(uint32_t address, long minutes_west) {
    char name[32];
    long magnitude = minutes_west < 0 ? -minutes_west : minutes_west;
    std::snprintf(name, sizeof name, "UTC%c%02ld%02ld", minutes_west >= 0 ? '-' : '+', magnitude / 60,
                  magnitude % 60);
    size_t length = std::strlen(name);
    if (length > 16) length = 16;
    std::memcpy(guestBytes(address), name, length);
    guestBytes(address)[length] = 0;
}

long minutesWest(int year, int month) {
    std::tm probe{};
    probe.tm_year = year;
    probe.tm_mon = month;
    probe.tm_mday = 1;
    probe.tm_isdst = -1;
    time_t when = mktime(&probe);
    std::tm local{};
    localtime_r(&when, &local);
    return -local.tm_gmtoff / 60;
}

WASM_RT_NO_RETURN void stopGuest(const char* reason) {
    host().stop_reason = reason;
    wasm_rt_trap(WASM_RT_TRAP_UNREACHABLE);
}

// The C locale, whatever the process's locale is: numbers in a network file always use '.'.
locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    return c;
}

// musl's strtod answers NaN for "nan", "-nan" and "nan(...)" alike, without sign or payload.
constexpr uint64_t guest_nan_bits = 0x7ff8000000000000u;

}  // namespace

Z_epanet_instance_t* instance() {
    Engine& state = host();
    if (!state.created) {
        // Once per process, whichever thread creates the first instance.
        static const bool runtime_initialised = (wasm_rt_init(), true);
        (void)runtime_initialised;
        for (uint32_t fd = 0; fd < 3; ++fd) state.files[fd] = plainFile(static_cast<int>(fd), fd == 0 ? 0u : 1u, true);
        state.checked = !reservationAvailable();
#if WDNPART_ENGINE_FALLBACK
        if (state.checked) {
            static const bool checked_initialised = (Z_epanet_checked_init_module(), true);
            (void)checked_initialised;
            Z_epanet_checked_instantiate(&state.module, &state.env, &state.wasi);
            state.created = true;
            return &state.module;
        }
#endif
        static const bool module_initialised = (Z_epanet_init_module(), true);
        (void)module_initialised;
        Z_epanet_instantiate(&state.module, &state.env, &state.wasi);
        if (!state.checked) watchGuestMemory();
        state.created = true;
    }
    return &state.module;
}

const uint8_t* guardedMemory() {
    const Engine& state = host();
    return state.created && !state.checked ? state.module.w2c_memory.data : nullptr;
}

bool checkedMemory() {
    // Decided when the instance is created: before the first call that names an export.
    instance();
    return host().checked;
}

bool guestRange(uint32_t address, uint64_t length) {
    return static_cast<uint64_t>(address) + length <= host().module.w2c_memory.size;
}

uint8_t* guestBytes(uint32_t address) { return host().module.w2c_memory.data + address; }

const char* stopReason() { return host().stop_reason; }

void discardInstance() {
    Engine& state = host();
    if (!state.created) return;
    releaseGuestFiles();
#if WDNPART_ENGINE_FALLBACK
    if (state.checked) {
        Z_epanet_checked_free(&state.module);
    } else {
        Z_epanet_free(&state.module);
    }
#else
    Z_epanet_free(&state.module);
#endif
    state.module = {};
    state.files = {};
    state.temporary_files.clear();
    state.stop_reason = nullptr;
    state.output_failure = {};
    state.factorisation.clear();
    state.numeric.clear();
    state.created = false;
}

void releaseGuestFiles() {
    Engine& state = host();
    for (uint32_t fd = 3; fd < guest_fd_limit; ++fd) {
        if (state.files[fd].host >= 0) releaseSlot(state.files[fd]);
    }
    for (auto& file : state.temporary_files) {
        if (file.present) unlink(file.path.c_str());
        markPresent(file, false);
    }
    state.temporary_files.clear();
}

void commitShutdownOutputs() {
    std::vector<OutputFile> outputs;
    {
        const std::lock_guard<std::mutex> lock(shutdown_outputs_mutex);
        outputs.swap(shutdown_outputs);
    }
    for (OutputFile& output : outputs) {
        if (!output.commit()) noteOutputFailure(output.target(), false, errno);
    }
}

}  // namespace wdn::engine

namespace wdn {

namespace toolkit_state {

Toolkit& toolkit() { return engine::host().toolkit; }

}  // namespace toolkit_state

EngineOutputFailure takeEngineOutputFailure() {
    return std::exchange(engine::host().output_failure, EngineOutputFailure{});
}

SeparateEngine::SeparateEngine() : engine_(new engine::Engine) { engine_->holds_outputs = true; }

SeparateEngine::~SeparateEngine() {
    release();
    // Outputs never handed on: their temporaries go.
    delete engine_;
}

SeparateEngine::Use::Use(SeparateEngine& engine) : previous_(std::exchange(engine::bound_engine, engine.engine_)) {}

SeparateEngine::Use::~Use() { engine::bound_engine = previous_; }

void SeparateEngine::release() {
    const Use use(*this);
    engine::discardInstance();
}

void SeparateEngine::keepOutputsForShutdown() {
    std::vector<OutputFile>& held = engine_->held_outputs;
    const std::lock_guard<std::mutex> lock(engine::shutdown_outputs_mutex);
    for (OutputFile& output : held) engine::shutdown_outputs.push_back(std::move(output));
    held.clear();
}

}  // namespace wdn

using namespace wdn::engine;

namespace wdn::engine {
namespace {

// The guest creates `path` afresh (fopen "w"): an output file takes its writes. A directory
// at the name cannot be replaced, as fopen would say.
u32 openReplacement(uint32_t fd, const char* path, uint32_t flags, int host_flags) {
    GuestFile file = plainFile(-1, flags, false);
    if (!file.output.create(path, host_flags & O_ACCMODE)) {
        const int error = errno;
        noteOutputFailure(path, true, error);
        errno = error;
        return syscallFailureFromHost();
    }
    file.host = file.output.descriptor();
    host().files[fd] = std::move(file);
    return fd;
}

}  // namespace
}  // namespace wdn::engine

extern "C" {

u32 Z_envZ___syscall_openat(Z_env_instance_t*, u32 dirfd, u32 path_address, u32 flags, u32 varargs) {
    char path[guest_path_max + 1];
    if (uint32_t error = guestPath(path_address, path)) return syscallFailure(error);
    int host_dirfd;
    if (!hostDirectory(dirfd, host_dirfd)) return syscallFailure(guest_errno::badf);
    int host_flags = hostOpenFlags(flags);
    if (host_flags < 0) return syscallFailure(guest_errno::inval);
    mode_t mode = 0;
    if (varargs != 0 && (flags & guest_open::create)) {
        if (!guestRange(varargs, 4)) return syscallFailure(guest_errno::fault);
        mode = static_cast<mode_t>(load32(varargs) & 07777);
    }
    int32_t fd = freeGuestFd(0);
    if (fd < 0) return syscallFailure(guest_errno::mfile);
    // A file the guest creates is known to the signal handlers from its creation on.
    const bool creates = (flags & guest_open::create) != 0;
    const bool replaces = creates && (flags & guest_open::truncate) && !(flags & guest_open::exclusive) &&
                          (flags & guest_open::access_mode) != guest_open::read_only && host_dirfd == AT_FDCWD &&
                          temporaryFile(absolutePath(host_dirfd, path)) == nullptr;
    if (replaces) return openReplacement(static_cast<uint32_t>(fd), path, flags, host_flags);
    if (creates && !wdn::beginTemporaryCreation()) return syscallFailure(guest_errno::intr);
    int host_fd = openat(host_dirfd, path, host_flags, mode);
    const int open_errno = errno;
    if (host_fd >= 0 && creates) noteCreated(absolutePath(host_dirfd, path), flags & guest_open::exclusive);
    if (creates) wdn::endTemporaryCreation();
    errno = open_errno;
    if (host_fd < 0) return syscallFailureFromHost();
    host().files[fd] = plainFile(host_fd, flags, false);
    return static_cast<u32>(fd);
}

u32 Z_envZ___syscall_fcntl64(Z_env_instance_t*, u32 fd, u32 command, u32 varargs) {
    GuestFile* file = guestFile(fd);
    if (file == nullptr) return syscallFailure(guest_errno::badf);
    switch (command) {
        case guest_f_dupfd:
        case guest_f_dupfd_cloexec: {
            if (!guestRange(varargs, 4)) return syscallFailure(guest_errno::fault);
            uint32_t lowest = load32(varargs);
            if (lowest >= guest_fd_limit) return syscallFailure(guest_errno::inval);
            int32_t copy = freeGuestFd(lowest);
            if (copy < 0) return syscallFailure(guest_errno::mfile);
            int host_copy = fcntl(file->host, F_DUPFD_CLOEXEC, 3);
            if (host_copy < 0) return syscallFailureFromHost();
            host().files[copy] = plainFile(host_copy, file->flags, false);
            return static_cast<u32>(copy);
        }
        case guest_f_getfd:
        case guest_f_setfd:
            return 0;
        case guest_f_getfl:
            return file->flags;
        case guest_f_setfl: {
            if (!guestRange(varargs, 4)) return syscallFailure(guest_errno::fault);
            uint32_t changed = load32(varargs) & (guest_open::append | guest_open::non_block);
            if (!file->console) {
                int host_flags = fcntl(file->host, F_GETFL);
                if (host_flags < 0) return syscallFailureFromHost();
                host_flags &= ~(O_APPEND | O_NONBLOCK);
                if (changed & guest_open::append) host_flags |= O_APPEND;
                if (changed & guest_open::non_block) host_flags |= O_NONBLOCK;
                if (fcntl(file->host, F_SETFL, host_flags) < 0) return syscallFailureFromHost();
            }
            file->flags = (file->flags & ~(guest_open::append | guest_open::non_block)) | changed;
            return 0;
        }
        case guest_f_getlk: {
            // No other process shares the guest's files: every range is unlocked.
            if (!guestRange(varargs, 4)) return syscallFailure(guest_errno::fault);
            uint32_t lock = load32(varargs);
            if (!guestRange(lock, 2)) return syscallFailure(guest_errno::fault);
            std::memcpy(guestBytes(lock), &guest_f_unlck, sizeof guest_f_unlck);
            return 0;
        }
        case guest_f_setlk:
        case guest_f_setlkw:
            return 0;
        default:
            return syscallFailure(guest_errno::inval);
    }
}

u32 Z_envZ___syscall_ioctl(Z_env_instance_t*, u32 fd, u32, u32) {
    // The guest's streams are never terminals: its C library then buffers them fully.
    if (guestFile(fd) == nullptr) return syscallFailure(guest_errno::badf);
    return syscallFailure(guest_errno::notty);
}

u32 Z_envZ___syscall_dup3(Z_env_instance_t*, u32 fd, u32 new_fd, u32 flags) {
    GuestFile* file = guestFile(fd);
    if (file == nullptr) return syscallFailure(guest_errno::badf);
    if (fd == new_fd) return syscallFailure(guest_errno::inval);
    if (new_fd >= guest_fd_limit) return syscallFailure(guest_errno::badf);
    if ((flags & ~guest_open::close_on_exec) != 0) return syscallFailure(guest_errno::inval);
    int host_copy = fcntl(file->host, F_DUPFD_CLOEXEC, 3);
    if (host_copy < 0) return syscallFailureFromHost();
    uint32_t copied_flags = file->flags;
    GuestFile& target = host().files[new_fd];
    if (target.host >= 0) releaseSlot(target);
    target = plainFile(host_copy, copied_flags, false);
    return new_fd;
}

u32 Z_envZ___syscall_unlinkat(Z_env_instance_t*, u32 dirfd, u32 path_address, u32 flags) {
    char path[guest_path_max + 1];
    if (uint32_t error = guestPath(path_address, path)) return syscallFailure(error);
    int host_dirfd;
    if (!hostDirectory(dirfd, host_dirfd)) return syscallFailure(guest_errno::badf);
    int host_flags;
    if (flags == 0) {
        host_flags = 0;
    } else if (flags == guest_at_removedir) {
        host_flags = AT_REMOVEDIR;
    } else {
        return syscallFailure(guest_errno::inval);
    }
    if (unlinkat(host_dirfd, path, host_flags) != 0) return syscallFailureFromHost();
    if (host_flags == 0) noteRemoved(absolutePath(host_dirfd, path));
    return 0;
}

u32 Z_envZ___syscall_rmdir(Z_env_instance_t*, u32 path_address) {
    char path[guest_path_max + 1];
    if (uint32_t error = guestPath(path_address, path)) return syscallFailure(error);
    if (rmdir(path) != 0) return syscallFailureFromHost();
    return 0;
}

u32 Z_envZ_emscripten_resize_heap(Z_env_instance_t*, u32 requested) {
    // The glue's growth policy: up to 20% above the request (less on retries), at most
    // 96 MiB beyond it, never past the maximum. A refusal makes the guest's malloc fail,
    // which EPANET reports as insufficient memory.
    wasm_rt_memory_t& memory = host().module.w2c_memory;
#if WDNPART_ENGINE_FALLBACK
    uint32_t (*const grow)(wasm_rt_memory_t*, uint32_t) =
        host().checked ? wdn_checked_grow_memory : wasm_rt_grow_memory;
#else
    uint32_t (*const grow)(wasm_rt_memory_t*, uint32_t) = wasm_rt_grow_memory;
#endif
    uint64_t heap_max = guest_heap_max;
    if (static_cast<uint64_t>(memory.max_pages) * wasm_page < heap_max) {
        heap_max = static_cast<uint64_t>(memory.max_pages) * wasm_page;
    }
    uint64_t old_size = memory.size;
    if (requested > heap_max) return 0;
    for (double cut_down = 1; cut_down <= 4; cut_down *= 2) {
        double over_grown = static_cast<double>(old_size) * (1 + 0.2 / cut_down);
        over_grown = std::fmin(over_grown, static_cast<double>(requested) + 100663296.0);
        double wanted = std::fmax(static_cast<double>(requested), over_grown);
        uint64_t new_size = static_cast<uint64_t>(std::ceil(wanted / wasm_page)) * wasm_page;
        if (new_size > heap_max) new_size = heap_max;
        if (new_size <= old_size) return 1;
        uint64_t delta_pages = (new_size - old_size + wasm_page - 1) / wasm_page;
        if (grow(&memory, static_cast<uint32_t>(delta_pages)) != UINT32_MAX) return 1;
    }
    return 0;
}

f64 Z_envZ_emscripten_date_now(Z_env_instance_t*) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec / 1000000);
}

void Z_envZ__tzset_js(Z_env_instance_t*, u32 timezone_address, u32 daylight_address, u32 std_name,
                      u32 dst_name) {
    if (!guestRange(timezone_address, 4) || !guestRange(daylight_address, 4) || !guestRange(std_name, 17) ||
        !guestRange(dst_name, 17)) {
        return;
    }
    long winter = 0;
    long summer = 0;
    {
        const std::lock_guard<std::mutex> lock(time_zone_mutex);
        tzset();
        time_t now = time(nullptr);
        std::tm today{};
        localtime_r(&now, &today);
        winter = minutesWest(today.tm_year, 0);
        summer = minutesWest(today.tm_year, 6);
    }
    long standard = winter > summer ? winter : summer;
    store32(timezone_address, static_cast<uint32_t>(standard * 60));
    store32(daylight_address, winter != summer ? 1 : 0);
    if (summer < winter) {
        storeZoneName(std_name, winter);
        storeZoneName(dst_name, summer);
    } else {
        storeZoneName(dst_name, winter);
        storeZoneName(std_name, summer);
    }
}

void Z_envZ__localtime_js(Z_env_instance_t*, u64 seconds, u32 tm_address) {
    // The guest's struct tm: nine ints and the offset from UTC in seconds.
    if (!guestRange(tm_address, 40)) return;
    time_t when = static_cast<time_t>(static_cast<int64_t>(seconds));
    std::tm local{};
    {
        const std::lock_guard<std::mutex> lock(time_zone_mutex);
        if (localtime_r(&when, &local) == nullptr) return;
    }
    const int32_t fields[10] = {local.tm_sec,  local.tm_min,  local.tm_hour,
                                local.tm_mday, local.tm_mon,  local.tm_year,
                                local.tm_wday, local.tm_yday, local.tm_isdst > 0 ? 1 : 0,
                                static_cast<int32_t>(local.tm_gmtoff)};
    std::memcpy(guestBytes(tm_address), fields, sizeof fields);
}

u32 Z_envZ__setitimer_js(Z_env_instance_t*, u32, f64 timeout_ms) {
    // Nothing in the process runs timers; clearing one always succeeds.
    return timeout_ms == 0 ? 0 : guest_errno::nosys;
}

void Z_envZ__abort_js(Z_env_instance_t*) { stopGuest(wdn::toolkit_messages::engine_aborted.data()); }

void Z_envZ__emscripten_runtime_keepalive_clear(Z_env_instance_t*) {}

u32 Z_wasi_snapshot_preview1Z_fd_read(Z_wasi_snapshot_preview1_instance_t*, u32 fd, u32 iovs, u32 count,
                                      u32 result) {
    return transfer(fd, iovs, count, result, [](int host_fd, uint8_t* bytes, uint32_t length) {
        return read(host_fd, bytes, length);
    });
}

u32 Z_wasi_snapshot_preview1Z_fd_write(Z_wasi_snapshot_preview1_instance_t*, u32 fd, u32 iovs, u32 count,
                                       u32 result) {
    GuestFile* file = guestFile(fd);
    return transfer(fd, iovs, count, result, [file](int host_fd, uint8_t* bytes, uint32_t length) {
        if (file != nullptr && file->output.isOpen()) {
            // Every byte or a failure that the close reports: the engine does not check.
            return file->output.write(reinterpret_cast<const char*>(bytes), length) ? static_cast<ssize_t>(length)
                                                                                   : ssize_t{-1};
        }
        return write(host_fd, bytes, length);
    });
}

u32 Z_wasi_snapshot_preview1Z_fd_seek(Z_wasi_snapshot_preview1_instance_t*, u32 fd, u64 offset, u32 whence,
                                      u32 result) {
    GuestFile* file = guestFile(fd);
    if (file == nullptr) return guest_errno::badf;
    if (!guestRange(result, 8)) return guest_errno::fault;
    int host_whence;
    switch (whence) {
        case guest_whence_set: host_whence = SEEK_SET; break;
        case guest_whence_cur: host_whence = SEEK_CUR; break;
        case guest_whence_end: host_whence = SEEK_END; break;
        default: return guest_errno::inval;
    }
    off_t position = lseek(file->host, static_cast<off_t>(static_cast<int64_t>(offset)), host_whence);
    if (position < 0) return guestErrno(errno);
    store64(result, static_cast<uint64_t>(position));
    return 0;
}

u32 Z_wasi_snapshot_preview1Z_fd_close(Z_wasi_snapshot_preview1_instance_t*, u32 fd) {
    GuestFile* file = guestFile(fd);
    if (file == nullptr) return guest_errno::badf;
    if (releaseSlot(*file) != 0) return guestErrno(errno);
    return 0;
}

u32 Z_wasi_snapshot_preview1Z_clock_time_get(Z_wasi_snapshot_preview1_instance_t*, u32 id, u64, u32 result) {
    clockid_t clock;
    if (!hostClock(id, clock)) return guest_errno::inval;
    if (!guestRange(result, 8)) return guest_errno::fault;
    timespec now{};
    if (clock_gettime(clock, &now) != 0) return guestErrno(errno);
    store64(result, static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec));
    return 0;
}

void Z_wasi_snapshot_preview1Z_proc_exit(Z_wasi_snapshot_preview1_instance_t*, u32) {
    // The engine never ends the process: the tool decides how it ends.
    stopGuest(wdn::toolkit_messages::engine_exited.data());
}

// The rewritten engine calls these (rewrite/rewrite_engine.cpp).

f64 wdn_host_strtod(Z_epanet_instance_t* instance, u32 text, u32 end) {
    const wasm_rt_memory_t& memory = instance->w2c_memory;
    // The guest's own scan would fault on a text without its terminator inside memory.
    if (text >= memory.size) wasm_rt_trap(WASM_RT_TRAP_OOB);
    const char* start = reinterpret_cast<const char*>(memory.data + text);
    if (std::memchr(start, 0, memory.size - text) == nullptr) wasm_rt_trap(WASM_RT_TRAP_OOB);
    const locale_t c = cLocale();
    if (c == locale_t{}) stopGuest(wdn::toolkit_messages::engine_aborted.data());
    char* stop = nullptr;
    double value = strtod_l(start, &stop, c);
    if (std::isnan(value)) std::memcpy(&value, &guest_nan_bits, sizeof value);
    if (end != 0) {
        if (!guestRange(end, 4)) wasm_rt_trap(WASM_RT_TRAP_OOB);
        store32(end, text + static_cast<uint32_t>(stop - start));
    }
    return value;
}

// The engine's memory as the factorisation reaches it: bounds read from the instance at every
// access, since its malloc may grow the memory (and move it, in the checked copy).
struct FactorisationGuest {
    Z_epanet_instance_t* instance;
    u32 (*malloc)(Z_epanet_instance_t*, u32);

    uint8_t* at(uint64_t address) const {
        const wasm_rt_memory_t& memory = instance->w2c_memory;
        if (address + 4 > memory.size) wasm_rt_trap(WASM_RT_TRAP_OOB);
        return memory.data + address;
    }
    uint32_t load(uint64_t address) const {
        uint32_t value;
        std::memcpy(&value, at(address), sizeof value);
        return value;
    }
    void store(uint64_t address, uint32_t value) const { std::memcpy(at(address), &value, sizeof value); }
    uint32_t allocate(uint32_t bytes) const { return malloc(instance, bytes); }
};

u32 wdn_factorize(Z_epanet_instance_t* instance, u32 (*malloc)(Z_epanet_instance_t*, u32), u32 project,
                  u32 junctions, u32 order, u32 degree, u32 adjlist, u32* coefficients) {
    FactorisationGuest guest{instance, malloc};
    FactorisationFrame frame;
    frame.junctions = junctions;
    frame.order = order;
    frame.degree = degree;
    frame.adjlist = adjlist;
    frame.coefficient_count = uint64_t{project} + project_layout::ncoeffs;
    FactorisationScratch& scratch = host().factorisation;
    scratch.clear();
    const bool done = factorize(guest, frame, scratch, *coefficients);
    scratch.clear();
    return done ? 1 : 0;
}

// EPANET's linsolve for the hydraulic trials: the host's solution on the guest's matrix
// (numeric_factor.h), or NumericFactor::not_solved for the guest's own loop, which then runs
// as before. Nothing is written to the guest before the host's solution is certain to finish.
u32 wdn_linsolve(Z_epanet_instance_t* instance, u32 project, u32 n) {
    Engine& state = host();
    try {
        return state.numeric.solveGuest(instance->w2c_memory.data, instance->w2c_memory.size, project, n);
    } catch (const std::exception&) {
        // No memory for the record, or no thread could be started.
        state.numeric.clear();
        return NumericFactor::not_solved;
    }
}

}  // extern "C"
