// The host side of the engine, called directly as the guest calls it: the guest's own
// numbering of errno values and flags, its descriptor table, and the checks of every guest
// address.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/test_support.h"
#include "toolkit/engine.h"
#include "toolkit/engine_instance.h"
#include "toolkit/engine_testing.h"
#include "toolkit/epanet2.h"

namespace wdn {
namespace {

// Guest numbering (WASI errno values, emscripten's musl flags).
constexpr int32_t guest_ebadf = 8, guest_eexist = 20, guest_efault = 21, guest_einval = 28,
                  guest_enametoolong = 37, guest_enoent = 44, guest_enotty = 59;
// The values are octal and combine by OR: write-only, create and exclusive give 01 | 0100 | 0200 =
// 0301, which is 193 in the decimal form that the trace messages print.
constexpr uint32_t guest_o_wronly = 01, guest_o_rdwr = 02, guest_o_creat = 0100, guest_o_excl = 0200,
                   guest_o_trunc = 01000, guest_o_append = 02000, guest_o_path = 010000000;
constexpr uint32_t guest_at_fdcwd = static_cast<uint32_t>(-100);
constexpr uint32_t guest_at_removedir = 0x200;

// Each test works in one block of guest memory at scratch_. The helpers share fixed offsets in it:
// the open mode at 0, an iovec at 16 to 23, the result count at 24, a path from 64 on. Data texts
// go to 200, so a path of more than 135 characters runs over them; place such a text after the
// open, not before.
class HostImports : public ::testing::Test {
protected:
    void SetUp() override {
        // Starts the engine.
        char message[EN_MAXMSG + 1];
        // The message itself does not matter. The call comes first because engine::instance() is
        // read right after it and needs a started engine.
        ASSERT_EQ(ENgeterror(302, message, EN_MAXMSG), 0);
        module_ = engine::instance();
        scratch_ = Z_epanetZ_malloc(module_, scratch_size);
        ASSERT_NE(scratch_, 0u);
    }
    void TearDown() override { Z_epanetZ_free(module_, scratch_); }

    // Read from the instance on each call, since the guest memory can grow during a test.
    uint32_t size() const { return module_->w2c_memory.size; }

    // Places bytes in guest memory at the scratch area plus `offset`; returns the address.
    uint32_t put(uint32_t offset, const void* bytes, size_t length) {
        // Nothing checks the offset against scratch_size. The longest use, the path of 5000
        // characters at offset 64, ends with its terminator at 5065 of 8192.
        std::memcpy(engine::guestBytes(scratch_ + offset), bytes, length);
        return scratch_ + offset;
    }
    // The extra byte is the terminator, which the path arguments need; callers writing data pass
    // the length without it.
    uint32_t putText(uint32_t offset, const std::string& text) { return put(offset, text.c_str(), text.size() + 1); }
    uint32_t load32(uint32_t address) {
        uint32_t value;
        std::memcpy(&value, engine::guestBytes(address), sizeof value);
        return value;
    }

    // The syscall takes its mode as a variadic argument, so the last parameter is the guest
    // address of the mode and not the mode itself. The result is read as signed: a descriptor, or
    // a negated guest errno.
    int32_t openat(const std::string& path, uint32_t flags, uint32_t mode = 0644) {
        uint32_t mode_at = put(0, &mode, sizeof mode);
        return static_cast<int32_t>(Z_envZ___syscall_openat(nullptr, guest_at_fdcwd, putText(64, path), flags, mode_at));
    }

    // One iovec at scratch + 16 pointing to `buffer`, result count at scratch + 24.
    int32_t fdWrite(uint32_t fd, uint32_t buffer, uint32_t length) {
        // A guest iovec is two 32-bit words, address and length, so it takes 8 bytes whatever the
        // host's pointer size. Placed at 16 it ends at 23, just before the result count. Unlike
        // openat, the WASI calls return their errno as a positive number.
        uint32_t iovec[2] = {buffer, length};
        return static_cast<int32_t>(
            Z_wasi_snapshot_preview1Z_fd_write(nullptr, fd, put(16, iovec, sizeof iovec), 1, scratch_ + 24));
    }

    static constexpr uint32_t scratch_size = 8192;
    Z_epanet_instance_t* module_ = nullptr;
    uint32_t scratch_ = 0;
    testing::TempDir folder_;
};

// Each row opens one path and expects either one exact errno or some descriptor, which is closed
// again at once.
TEST_F(HostImports, OpenTranslatesFlagsAndErrors) {
    auto existing = (folder_ / "existing.txt").string();
    testing::writeFile(existing, "old");
    struct Case {
        std::string path;
        uint32_t flags;
        int32_t result;  // guest errno as the syscall returns it, or 1 for a descriptor
    };
    // Access mode 03 is none of read, write or both. The path of 5000 characters is longer than
    // Linux's limit of 4096. The last row needs new.txt to be absent, since an exclusive create
    // succeeds only then; no earlier row may create it.
    const Case cases[] = {
        {(folder_ / "missing.txt").string(), 0, -guest_enoent},
        {existing, guest_o_wronly | guest_o_creat | guest_o_excl, -guest_eexist},
        {existing, guest_o_path, -guest_einval},
        {existing, 03, -guest_einval},
        {std::string(5000, 'a'), 0, -guest_enametoolong},
        {existing, 0, 1},
        {(folder_ / "new.txt").string(), guest_o_wronly | guest_o_creat | guest_o_excl, 1},
    };
    for (const Case& c : cases) {
        // Shortened so that the path of 5000 characters does not flood the trace.
        SCOPED_TRACE(c.path.substr(0, 80) + " flags " + std::to_string(c.flags));
        int32_t result = openat(c.path, c.flags);
        // Here 1 is only the table's mark for success. A real descriptor is at least 3, as 0 to 2
        // are the consoles.
        if (c.result == 1) {
            EXPECT_GE(result, 3);
            EXPECT_EQ(Z_wasi_snapshot_preview1Z_fd_close(nullptr, static_cast<uint32_t>(result)), 0u);
        } else {
            EXPECT_EQ(result, c.result);
        }
    }
}

TEST_F(HostImports, FilesRoundTripThroughGuestDescriptors) {
    auto path = (folder_ / "out.txt").string();
    // Longer than what is written later, so that a lost truncation shows: the file would end as
    // "abcle contents" instead of "abc".
    testing::writeFile(path, "stale contents");
    int32_t fd = openat(path, guest_o_rdwr | guest_o_creat | guest_o_trunc);
    ASSERT_GE(fd, 3);
    auto guest_fd = static_cast<uint32_t>(fd);
    EXPECT_EQ(fdWrite(guest_fd, putText(200, "abc"), 3), 0);
    EXPECT_EQ(load32(scratch_ + 24), 3u);

    // Seek back and read, with the guest's whence numbering; an unknown whence is refused.
    EXPECT_EQ(Z_wasi_snapshot_preview1Z_fd_seek(nullptr, guest_fd, 1, 0, scratch_ + 32), 0u);
    // The new offset is a 64-bit value; this reads its low half, enough for so small a file.
    EXPECT_EQ(load32(scratch_ + 32), 1u);
    EXPECT_EQ(Z_wasi_snapshot_preview1Z_fd_seek(nullptr, guest_fd, 0, 3, scratch_ + 32),
              static_cast<uint32_t>(guest_einval));
    // Ten bytes are asked for, but from offset 1 of "abc" only two are left. The short read is a
    // success with count 2.
    uint32_t iovec[2] = {scratch_ + 300, 10};
    EXPECT_EQ(Z_wasi_snapshot_preview1Z_fd_read(nullptr, guest_fd, put(16, iovec, sizeof iovec), 1, scratch_ + 24), 0u);
    EXPECT_EQ(load32(scratch_ + 24), 2u);
    EXPECT_EQ(std::memcmp(engine::guestBytes(scratch_ + 300), "bc", 2), 0);

    // The guest sees its open flags as it gave them.
    EXPECT_EQ(Z_envZ___syscall_fcntl64(nullptr, guest_fd, 3, 0), guest_o_rdwr | guest_o_creat | guest_o_trunc);
    EXPECT_EQ(static_cast<int32_t>(Z_envZ___syscall_fcntl64(nullptr, guest_fd, 99, 0)), -guest_einval);
    EXPECT_EQ(static_cast<int32_t>(Z_envZ___syscall_ioctl(nullptr, guest_fd, 21523, 0)), -guest_enotty);

    EXPECT_EQ(Z_wasi_snapshot_preview1Z_fd_close(nullptr, guest_fd), 0u);
    // The first close must take the entry out of the guest's table, so the same number is unknown
    // the second time.
    EXPECT_EQ(Z_wasi_snapshot_preview1Z_fd_close(nullptr, guest_fd), static_cast<uint32_t>(guest_ebadf));
    EXPECT_EQ(testing::readFile(path), "abc");

    // Appending as the guest asks.
    fd = openat(path, guest_o_wronly | guest_o_append);
    ASSERT_GE(fd, 3);
    // The fresh descriptor would start at offset 0, so without the append flag this would
    // overwrite the file to "dec".
    EXPECT_EQ(fdWrite(static_cast<uint32_t>(fd), putText(200, "de"), 2), 0);
    EXPECT_EQ(Z_wasi_snapshot_preview1Z_fd_close(nullptr, static_cast<uint32_t>(fd)), 0u);
    EXPECT_EQ(testing::readFile(path), "abcde");
}

// A guest descriptor number that the guest did not open reaches nothing, even when the
// same number is one of the host's open files.
TEST_F(HostImports, GuestReachesOnlyItsOwnDescriptors) {
    auto path = (folder_ / "tool_file.txt").string();
    int host_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(host_fd, 3);
    auto number = static_cast<uint32_t>(host_fd);
    // The text lies in valid guest memory, so a refusal can only come from the descriptor.
    uint32_t text = putText(200, "guest data");
    EXPECT_EQ(fdWrite(number, text, 10), guest_ebadf);
    EXPECT_EQ(Z_wasi_snapshot_preview1Z_fd_seek(nullptr, number, 0, 0, scratch_ + 32),
              static_cast<uint32_t>(guest_ebadf));
    EXPECT_EQ(Z_wasi_snapshot_preview1Z_fd_close(nullptr, number), static_cast<uint32_t>(guest_ebadf));
    // A number far beyond a small table, with no iovecs at all: an empty write must still look up
    // its descriptor and not succeed trivially.
    EXPECT_EQ(Z_wasi_snapshot_preview1Z_fd_write(nullptr, 1000000, scratch_, 0, scratch_ + 24),
              static_cast<uint32_t>(guest_ebadf));
    EXPECT_EQ(static_cast<int32_t>(Z_envZ___syscall_dup3(nullptr, number, 9, 0)), -guest_ebadf);
    // 0 means open with no descriptor flags set; a closed descriptor would give -1.
    EXPECT_EQ(fcntl(host_fd, F_GETFD), 0) << "the host's file is still open";
    ::close(host_fd);
    EXPECT_EQ(testing::readFile(path), "");
}

TEST_F(HostImports, GuestAddressesOutsideMemoryAreRefused) {
    auto path = (folder_ / "file.txt").string();
    int32_t fd = openat(path, guest_o_rdwr | guest_o_creat);
    ASSERT_GE(fd, 3);
    auto guest_fd = static_cast<uint32_t>(fd);
    // The first address past guest memory. The cases below are placed relative to it, so the
    // memory must not grow while they run.
    const uint32_t end = size();

    struct Case {
        const char* what;
        uint32_t iovs;
        uint32_t count;
        uint32_t result;
    };
    // The three iovecs lie at 16, 40 and 56, apart from each other and from the result count at
    // 24, because the whole table is filled before the first call.
    uint32_t inside_buffer[2] = {scratch_ + 1000, 4};
    // Two of the four bytes are inside and two outside, so checking only the start address would
    // let it pass.
    uint32_t outside_buffer[2] = {end - 2, 4};
    // In 32 bits, start plus length wraps to scratch_ - 1, which looks like an address inside. The
    // check has to compute wider or compare against the room left.
    uint32_t wrapping_buffer[2] = {scratch_, 0xffffffffu};
    // The huge count needs 0x40000000 * 8 = 2^33 bytes, which is 0 in 32-bit arithmetic. In the
    // last row the buffer is good and only the result slot straddles the end.
    const Case cases[] = {
        {"iovec array past the end", end - 4, 1, scratch_ + 24},
        {"huge iovec count", scratch_, 0x40000000u, scratch_ + 24},
        {"buffer past the end", put(16, outside_buffer, 8), 1, scratch_ + 24},
        {"buffer length wrapping", put(40, wrapping_buffer, 8), 1, scratch_ + 24},
        {"result slot past the end", put(56, inside_buffer, 8), 1, end - 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The refusal has to come before any byte moves. With the bad result slot a late check
        // would already have written four bytes, and the file is expected to be empty at the end.
        EXPECT_EQ(Z_wasi_snapshot_preview1Z_fd_write(nullptr, guest_fd, c.iovs, c.count, c.result),
                  static_cast<uint32_t>(guest_efault));
        EXPECT_EQ(Z_wasi_snapshot_preview1Z_fd_read(nullptr, guest_fd, c.iovs, c.count, c.result),
                  static_cast<uint32_t>(guest_efault));
    }
    // The offset and the time are 64-bit results, so a slot at end - 4 has only half its room.
    EXPECT_EQ(Z_wasi_snapshot_preview1Z_fd_seek(nullptr, guest_fd, 0, 0, end - 4), static_cast<uint32_t>(guest_efault));
    EXPECT_EQ(Z_wasi_snapshot_preview1Z_clock_time_get(nullptr, 0, 0, end - 4), static_cast<uint32_t>(guest_efault));
    EXPECT_EQ(Z_wasi_snapshot_preview1Z_fd_close(nullptr, guest_fd), 0u);
    EXPECT_EQ(testing::readFile(path), "");

    // A path running to the end of memory without its terminator.
    std::memset(engine::guestBytes(end - 3), 'a', 3);
    // The last three bytes of memory are filled, so the search for a terminator must stop at the
    // end of memory.
    EXPECT_EQ(static_cast<int32_t>(Z_envZ___syscall_openat(nullptr, guest_at_fdcwd, end - 3, 0, 0)), -guest_efault);
    EXPECT_EQ(static_cast<int32_t>(Z_envZ___syscall_unlinkat(nullptr, guest_at_fdcwd, end - 3, 0)), -guest_efault);
    EXPECT_EQ(static_cast<int32_t>(Z_envZ___syscall_rmdir(nullptr, end + 100)), -guest_efault);
}

// The first buffer of a read covers the second iovec, and the file's bytes turn that iovec
// into one pointing just past the end of guest memory (host memory of the tool's own).
TEST_F(HostImports, ReadCannotRedirectItsOwnIovecs) {
    auto path = (folder_ / "hostile.bin").string();
    // Laid out as an iovec: the address just past guest memory and the length 8.
    uint32_t hostile[2] = {size(), 8};
    // The file holds 16 bytes: eight that become the second iovec, then eight that would go
    // wherever that iovec points.
    testing::writeFile(path, std::string(reinterpret_cast<const char*>(hostile), sizeof hostile) + "overflow");
    int32_t fd = openat(path, 0);
    ASSERT_GE(fd, 3);
    uint32_t iovs = scratch_ + 400;
    // The first buffer starts at iovs + 8, exactly where the second iovec lies. That one names
    // scratch_ + 600 until the read overwrites it.
    uint32_t iovecs[4] = {iovs + 8, 8, scratch_ + 600, 8};
    put(400, iovecs, sizeof iovecs);
    EXPECT_EQ(Z_wasi_snapshot_preview1Z_fd_read(nullptr, static_cast<uint32_t>(fd), iovs, 2, scratch_ + 24), 0u);
    // Only the first buffer's eight bytes are counted, so "overflow" was not delivered. The next
    // check shows that the second iovec really was overwritten, without which the test would prove
    // nothing.
    EXPECT_EQ(load32(scratch_ + 24), 8u);
    EXPECT_EQ(load32(iovs + 8), hostile[0]);
    EXPECT_EQ(Z_wasi_snapshot_preview1Z_fd_close(nullptr, static_cast<uint32_t>(fd)), 0u);
}

TEST_F(HostImports, RemovalTranslatesItsFlag) {
    auto file = (folder_ / "file.txt").string();
    auto directory = folder_ / "directory";
    testing::writeFile(file, "x");
    std::filesystem::create_directory(directory);
    auto unlinkat = [&](const std::string& path, uint32_t flags) {
        return static_cast<int32_t>(Z_envZ___syscall_unlinkat(nullptr, guest_at_fdcwd, putText(64, path), flags));
    };
    // An unknown flag must be refused before anything is removed, hence the check that the file is
    // still there.
    EXPECT_EQ(unlinkat(file, 1), -guest_einval);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(unlinkat(file, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(unlinkat(file, 0), -guest_enoent);
    EXPECT_EQ(unlinkat(directory.string(), guest_at_removedir), 0);
    EXPECT_FALSE(std::filesystem::exists(directory));
}

TEST_F(HostImports, HeapGrowsUpToTheMaximumOnly) {
    uint32_t before = size();
    // One 64 KiB page more than 2 GiB. This call answers 0 for failure and 1 for success, the
    // reverse of the errno results, and a refusal must leave the size as it was.
    EXPECT_EQ(Z_envZ_emscripten_resize_heap(nullptr, 2147483648u + 65536u), 0u);
    EXPECT_EQ(size(), before);
    EXPECT_EQ(Z_envZ_emscripten_resize_heap(nullptr, before + 65536u), 1u);
    // At least, not exactly: the growth may be larger than what was asked for.
    EXPECT_GE(size(), before + 65536u);
    EXPECT_EQ(engine_testing::guestMemorySize(), size());
}

TEST_F(HostImports, ClocksUseTheGuestsNumbering) {
    // WASI numbers its clocks 0 to 3, so 4 is the first unknown one; 0 is the real-time clock.
    EXPECT_EQ(Z_wasi_snapshot_preview1Z_clock_time_get(nullptr, 4, 0, scratch_), static_cast<uint32_t>(guest_einval));
    ASSERT_EQ(Z_wasi_snapshot_preview1Z_clock_time_get(nullptr, 0, 0, scratch_), 0u);
    uint64_t nanoseconds;
    std::memcpy(&nanoseconds, engine::guestBytes(scratch_), sizeof nanoseconds);
    double milliseconds = Z_envZ_emscripten_date_now(nullptr);
    // A minute of tolerance, in milliseconds: this catches a wrong unit or epoch and does not
    // measure precision.
    EXPECT_NEAR(static_cast<double>(nanoseconds) / 1e6, milliseconds, 60000.0);
}

// The consoles are shared with the tool: the guest closing its standard output must not
// close the tool's.
TEST_F(HostImports, GuestClosingItsConsoleLeavesTheTools) {
    EXPECT_EQ(Z_wasi_snapshot_preview1Z_fd_close(nullptr, 2), 0u);
    // The guest's table forgets descriptor 2 while the host's own stays open, so the guest's next
    // write gets EBADF.
    EXPECT_NE(fcntl(STDERR_FILENO, F_GETFD), -1);
    EXPECT_EQ(fdWrite(2, putText(200, "x"), 1), guest_ebadf);
}

// A file the guest creates afresh (fopen "w", as EPANET opens its report) is written beside
// its name and renamed over it at the close: a link there is replaced, not followed; a failed
// write leaves the old file and no temporary, and is kept for the tool to report.
TEST_F(HostImports, FilesCreatedAfreshReplaceTheirTarget) {
    enum class Before { nothing, old_file, link_outside, directory };
    struct Case {
        const char* label;
        Before before;
        bool write_fails;
        bool opens;
        std::string after;  // the target's content after the close
        // Compared only in the cases that fail: true where the open itself is refused, false where
        // a write fails later.
        bool failure_created;
    };
    const Case cases[] = {
        {"new file", Before::nothing, false, true, "newnew", false},
        {"old file replaced", Before::old_file, false, true, "newnew", false},
        {"link replaced", Before::link_outside, false, true, "newnew", false},
        {"directory at the name", Before::directory, false, false, "", true},
        {"write fails", Before::old_file, true, true, "old", false},
    };
    constexpr uint32_t guest_o_wronly_creat_trunc = guest_o_wronly | guest_o_creat | guest_o_trunc;
    for (const Case& c : cases) {
        // A new folder for each case, so that its entries can be counted. The link's destination
        // lies in the fixture's folder and does not count.
        testing::TempDir folder;
        const std::string target = (folder / "net.inprpt").string();
        const std::string outside = (folder_ / "outside.txt").string();
        testing::writeFile(outside, "outside");
        if (c.before == Before::old_file) testing::writeFile(target, "old");
        if (c.before == Before::link_outside) std::filesystem::create_symlink(outside, target);
        if (c.before == Before::directory) std::filesystem::create_directory(target);

        const int32_t fd = openat(target, guest_o_wronly_creat_trunc);
        if (!c.opens) {
            EXPECT_EQ(fd, -31) << c.label;  // the guest's EISDIR
        } else {
            ASSERT_GE(fd, 0) << c.label;
            struct rlimit unlimited {};
            // Fetched in every case, since the restoring call below runs in every case too.
            getrlimit(RLIMIT_FSIZE, &unlimited);
            if (c.write_fails) {
                // By default SIGXFSZ would end the process; ignored, it lets the write return an
                // error instead.
                signal(SIGXFSZ, SIG_IGN);
                struct rlimit small = unlimited;
                // Only the soft limit is lowered, because an unprivileged process could not raise
                // a lowered hard limit again. With 2 bytes allowed, the first write of "new"
                // stores "ne" and the second stores nothing.
                small.rlim_cur = 2;
                setrlimit(RLIMIT_FSIZE, &small);
            }
            // Under the limit the first write is cut short and the second fails.
            fdWrite(static_cast<uint32_t>(fd), putText(200, "new"), 3);
            fdWrite(static_cast<uint32_t>(fd), putText(200, "new"), 3);
            // Lifted before the close and the later cases, whose files are longer than two bytes.
            setrlimit(RLIMIT_FSIZE, &unlimited);
            // Until the close the name still shows what was there.
            if (c.before == Before::old_file) {
                EXPECT_EQ(testing::readFile(target), "old") << c.label;
            }
            Z_wasi_snapshot_preview1Z_fd_close(nullptr, static_cast<uint32_t>(fd));
        }
        EXPECT_EQ(testing::readFile(outside), "outside") << c.label;
        if (c.before != Before::directory) {
            EXPECT_FALSE(std::filesystem::is_symlink(target)) << c.label;
            EXPECT_EQ(testing::readFile(target), c.after) << c.label;
        }
        size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++entries;
        EXPECT_EQ(entries, c.before == Before::nothing && !c.opens ? 0u : 1u) << c.label << ": a temporary was left";
        // Asked for in the successful cases too, where an empty name means that no failure was
        // kept.
        const EngineOutputFailure failure = takeEngineOutputFailure();
        const bool fails = !c.opens || c.write_fails;
        EXPECT_EQ(failure.name, fails ? target : "") << c.label;
        if (fails) {
            EXPECT_EQ(failure.created, c.failure_created) << c.label;
        }
    }
}

#if WDNPART_ENGINE_REWRITTEN
// The engine's strtod is the host's parse; the guest's own (musl's) must give the same bits and
// stop at the same character for every form the network reader can meet.
TEST_F(HostImports, HostStrtodEqualsTheGuestsOwn) {
    // Many more digits than a double holds, close to half the smallest subnormal. There the choice
    // between 0 and 4.94e-324 can hang on a late digit, so a parser that drops digits may round
    // differently.
    const std::string long_half_way = "2.47032822920623272088284396434110686182529901307162382212792841250337753635104375932"
                                      "649918180817996189898282347722858865463328355177969898199387398005390939063150356595"
                                      "155702263922908583924491051844359318028499365361525003193704576782492193656236698636"
                                      "584807570236974658917746745457036664007e-324";
    // "\xa0" stands apart from "1" because a hexadecimal escape would swallow the digit.
    // 9007199254740993 is 2^53 + 1, a tie that rounds to the even ...992, while the tiny fraction
    // in the next entry tips it to ...994. Incomplete forms test the stopping place: "1e+" ends
    // after the 1, and "infin" after "inf".
    const std::string cases[] = {
        "0", "-0", "+1.5", " \t\n\v\f\r42", "\xa0" "1", "1,5", "1_000", "007", "-.5e-3", "5.", ".", "-", "+",
        "", "e5", "1e", "1e+", "1e-5x", "1E5", "0.1", "0.30000000000000004", "9007199254740993",
        "9007199254740993.0000000000000000001", "123456789012345678901234567890",
        "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308", "1e309", "-1e400",
        "1e99999999999999999999", "0e99999999999", "1e-2147483649", "2.2250738585072011e-308",
        "2.2250738585072014e-308", "4.9406564584124654e-324", "2.4703282292062327e-324",
        "2.4703282292062328e-324", long_half_way, "1e-400", "-1e-400",
        std::string(400, '9') + "e-400", "0." + std::string(350, '0') + "1",
        "0x1p-1074", "0x1p-1075", "0x1.8p-1074", "0x1.fffffffffffffp1023", "0x1.fffffffffffff8p1023",
        "0x1.8p1", "0X1P3", "-0x10", "0x", "0x.", "0xp1", "0x1p", "0x1.p+",
        "inf", "-Infinity", "INFINITY", "infin", "infx", "nan", "-nan", "NaN(123)", "nan(", "nan(1 2)", "nanx",
        "1.5e3 2", "12abc",
    };
    for (const std::string& text : cases) {
        const uint32_t address = putText(64, text);
        // Both parsers write to the same slot, so the guest's end is loaded before the host runs.
        const uint32_t end_slot = scratch_ + 8;
        const double guest = w2c_guest_strtod(module_, address, end_slot);
        const uint32_t guest_end = load32(end_slot);
        const double host = wdn_host_strtod(module_, address, end_slot);
        const uint32_t host_end = load32(end_slot);
        uint64_t guest_bits, host_bits;
        std::memcpy(&guest_bits, &guest, sizeof guest);
        std::memcpy(&host_bits, &host, sizeof host);
        // Bits and not values are compared: == would take -0 for 0 and would never hold for a NaN.
        EXPECT_EQ(host_bits, guest_bits) << '"' << text << "\" host " << host << ", guest " << guest;
        EXPECT_EQ(host_end - address, guest_end - address) << '"' << text << '"';
    }
    // Without an end pointer nothing is written.
    const uint32_t address = putText(64, "2.5");
    EXPECT_EQ(wdn_host_strtod(module_, address, 0), 2.5);
}
#endif

}  // namespace
}  // namespace wdn
