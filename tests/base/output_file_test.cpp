/*
 * Runs OutputFile, RunLock and the input helpers against real files, links, FIFOs and sockets,
 * then looks at what is left on disk. An output goes through create(), write() and commit(), and
 * its bytes stand under a temporary name until commit() gives them the target's name. The checks
 * therefore cover the target, files that a link leads to, and leftover names in the folder. Where
 * a signal could end the process, a forked child does the work and the parent judges its wait
 * status. The lock tests use scopes, since a RunLock gives up its lock when destroyed.
 */
#include "base/output_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/input_file.h"
#include "tests/support/test_support.h"

namespace wdn {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::unexpectedNames;
using testing::writeFile;

const std::string new_text = "new contents\n";

bool writeWhole(OutputFile& file, const std::string& text) { return file.write(text.data(), text.size()); }

// Whatever stands at the target's name, a committed file replaces the name itself: a link is
// never written through, a file elsewhere never changes, and no temporary is left.
TEST(OutputFile, ACommittedFileReplacesWhateverStandsAtItsName) {
    struct Case {
        const char* label;
        std::function<void(const fs::path& target, const fs::path& outside)> plant;
    };
    // The planted links tell replacing from writing through. If followed, the dangling link would
    // create precious.txt.absent in the other folder, and the link to /dev/full would make the
    // write fail for lack of space. A hard link shares its data with precious.txt, so overwriting
    // in place would change both.
    const Case cases[] = {
        {"nothing", [](const fs::path&, const fs::path&) {}},
        {"an older file", [](const fs::path& target, const fs::path&) { writeFile(target, "old\n"); }},
        {"a symlink to a file elsewhere",
         [](const fs::path& target, const fs::path& outside) { fs::create_symlink(outside, target); }},
        {"a dangling symlink",
         [](const fs::path& target, const fs::path& outside) { fs::create_symlink(outside.string() + ".absent", target); }},
        {"a hard link of a file elsewhere",
         [](const fs::path& target, const fs::path& outside) { fs::create_hard_link(outside, target); }},
        {"a symlink to /dev/full", [](const fs::path& target, const fs::path&) { fs::create_symlink("/dev/full", target); }},
    };
    for (const Case& c : cases) {
        TempDir folder, elsewhere;
        const fs::path target = folder / "out.txt";
        const fs::path outside = elsewhere / "precious.txt";
        writeFile(outside, "precious\n");
        c.plant(target, outside);
        OutputFile file;
        ASSERT_TRUE(file.create(target.string())) << c.label;
        EXPECT_TRUE(writeWhole(file, new_text)) << c.label;
        EXPECT_TRUE(file.commit()) << c.label;
        // symlink_status() does not follow links, so a link still standing at the name fails here
        // even if it leads to a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target))) << c.label;
        EXPECT_EQ(readFile(target), new_text) << c.label;
        EXPECT_EQ(readFile(outside), "precious\n") << c.label;
        EXPECT_EQ(unexpectedNames(folder.path(), {"out.txt"}), std::vector<std::string>{}) << c.label;
        EXPECT_EQ(unexpectedNames(elsewhere.path(), {"precious.txt"}), std::vector<std::string>{}) << c.label;
    }
}

// A file that is not finished leaves the name as it was: older contents stay, an absent file
// stays absent, and the temporary is gone.
TEST(OutputFile, AFileNotCommittedLeavesItsNameAsItWas) {
    struct Case {
        const char* label;
        bool older_file;
        std::function<bool(OutputFile&)> finish;  // the result that finishing the file should give
    };
    // The first two cases never call commit() and return false by hand, so for them the checks on
    // disk are what counts; the other two return what commit() gives after a failed write.
    const Case cases[] = {
        {"discarded", true, [](OutputFile& file) { file.discard(); return false; }},
        {"destroyed unfinished", false, [](OutputFile& file) { file = OutputFile(); return false; }},
        {"a write past the end of the disk", true,
         [](OutputFile& file) {
             // The limit holds until the lambda returns, so commit() is called under it as well.
             const testing::FileSizeLimit full_disk(8);
             EXPECT_FALSE(writeWhole(file, std::string(4096, 'x')));
             return file.commit();
         }},
        {"a write past the end of the disk, then more", false,
         [](OutputFile& file) {
             {
                 // The inner scope lifts the limit before the next write. The four bytes of "more"
                 // are then refused only because the file remembers its failure; without that,
                 // commit() could put an incomplete file at the name.
                 const testing::FileSizeLimit full_disk(8);
                 writeWhole(file, std::string(4096, 'x'));
             }
             EXPECT_FALSE(writeWhole(file, "more"));  // a failed file stays failed
             return file.commit();
         }},
    };
    for (const Case& c : cases) {
        TempDir folder;
        const fs::path target = folder / "out.txt";
        if (c.older_file) writeFile(target, "old\n");
        OutputFile file;
        ASSERT_TRUE(file.create(target.string())) << c.label;
        EXPECT_FALSE(c.finish(file)) << c.label;
        EXPECT_EQ(fs::exists(target), c.older_file) << c.label;
        if (c.older_file) {
            EXPECT_EQ(readFile(target), "old\n") << c.label;
        }
        EXPECT_EQ(unexpectedNames(folder.path(), {"out.txt"}), std::vector<std::string>{}) << c.label;
    }
}

TEST(OutputFile, NamesThatCannotTakeAFile) {
    TempDir folder;
    const testing::NonRegularFiles special(folder.path(), "x");
    fs::create_directory(folder / "taken");
    writeFile(folder / "taken" / "inside", "kept\n");
    // ENOENT and ENOTDIR differ in the parent: the first has no such folder, the second finds the
    // regular file "inside" where a folder is needed. ENXIO is what open() gives for a socket.
    const struct {
        const char* label;
        fs::path target;
        int error;
    } cases[] = {
        {"a directory", folder / "taken", EISDIR},
        {"in a folder that does not exist", folder / "absent" / "out.txt", ENOENT},
        {"in a file instead of a folder", folder / "taken" / "inside" / "out.txt", ENOTDIR},
        {"a socket, which no file replaces", special.socket, ENXIO},
    };
    for (const auto& c : cases) {
        OutputFile file;
        // Cleared for each case, so that a code left by the case before cannot pass for this
        // one's.
        errno = 0;
        EXPECT_FALSE(file.create(c.target.string())) << c.label;
        EXPECT_EQ(errno, c.error) << c.label;
        EXPECT_FALSE(file.commit()) << c.label;
    }
    EXPECT_EQ(readFile(folder / "taken" / "inside"), "kept\n");
    EXPECT_TRUE(fs::is_socket(fs::symlink_status(special.socket)));
    EXPECT_EQ(unexpectedNames(folder.path(), {"taken", "x.fifo", "x.socket"}), std::vector<std::string>{});
}

// A FIFO or device at the name (/dev/null given as an output) is written through and stays
// what it was: a rename would put a regular file in its place.
TEST(OutputFile, AFifoAtTheNameIsWrittenThroughNotReplaced) {
    TempDir folder;
    const fs::path target = folder / "out.fifo";
    // Opening a FIFO for writing normally waits for a reader, so the reader is set up before
    // create().
    testing::DrainedFifo fifo(target);
    OutputFile file;
    ASSERT_TRUE(file.create(target.string()));
    EXPECT_TRUE(writeWhole(file, new_text));
    EXPECT_TRUE(file.commit());
    EXPECT_EQ(fifo.finish(), new_text);
    EXPECT_TRUE(fifo.stillAFifo());
    EXPECT_EQ(unexpectedNames(folder.path(), {"out.fifo"}), std::vector<std::string>{});
}

// Truncating must move the write position back along with the end. "head\n" is 5 bytes, so
// truncate(5) drops the 100000 r's and "tail\n" lands at offset 5, 10 bytes in all; written at the
// old offset 100005 it would leave a gap of zero bytes.
TEST(OutputFile, TakingBytesBackKeepsWhatCameBefore) {
    TempDir folder;
    const fs::path target = folder / "out.txt";
    OutputFile file;
    ASSERT_TRUE(file.create(target.string()));
    writeWhole(file, "head\n" + std::string(100000, 'r'));
    EXPECT_TRUE(file.truncate(5));
    writeWhole(file, "tail\n");
    EXPECT_TRUE(file.commit());
    EXPECT_EQ(readFile(target), "head\ntail\n");
}

// Contents written under the temporary name by another writer become the file, also when that writer replaced the temporary by a file of its own.
TEST(OutputFile, ContentsWrittenElsewhereUnderTheTemporaryName) {
    TempDir folder;
    const fs::path target = folder / "net.inp";
    OutputFile saved;
    ASSERT_TRUE(saved.create(target.string()));
    writeFile(saved.temporaryName(), "[TITLE]\n");
    EXPECT_TRUE(saved.commit());
    EXPECT_EQ(readFile(target), "[TITLE]\n");

    OutputFile replaced;
    ASSERT_TRUE(replaced.create(target.string()));
    writeFile(folder / "writer's own", "[JUNCTIONS]\n");
    // The rename puts a different file at the temporary name, so a descriptor opened by create()
    // would still refer to the displaced one. commit() has to go by the name for the new contents
    // to reach net.inp.
    fs::rename(folder / "writer's own", replaced.temporaryName());
    EXPECT_TRUE(replaced.commit());
    EXPECT_EQ(readFile(target), "[JUNCTIONS]\n");
    EXPECT_EQ(unexpectedNames(folder.path(), {"net.inp"}), std::vector<std::string>{});
}

// A signal that ends the process removes every live temporary, and the process still ends by
// that signal; a committed file stays.
TEST(OutputFile, ASignalRemovesTheTemporariesAndEndsTheProcess) {
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        TempDir folder;
        writeFile(folder / "old.txt", "old\n");
        // Neither death by a signal nor _exit() runs destructors, so in the child the temporaries
        // can vanish only through the signal handling, and the folder stays for the parent to
        // inspect.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A child inherits ignored signals, such as SIGHUP under nohup, and an ignored signal
            // would not end it. The reset comes before guardOutputs(), as afterwards it would undo
            // the handling set up there.
            signal(signal_number, SIG_DFL);  // as a process started in the foreground has it
            guardOutputs();
            OutputFile done, pending, replacing;
            done.create((folder / "done.txt").string());
            writeWhole(done, new_text);
            done.commit();
            pending.create((folder / "pending.txt").string());
            writeWhole(pending, new_text);
            replacing.create((folder / "old.txt").string());
            writeWhole(replacing, new_text);
            // OutputFile did not create this file; registering its name puts it among those that a
            // signal removes.
            writeFile(folder / "engine.tmp", "an engine's temporary\n");
            registerTemporary((folder / "engine.tmp").string());
            raise(signal_number);
            _exit(0);  // not reached
        }
        int status = 0;
        waitpid(child, &status, 0);
        // WTERMSIG() has a meaning only if a signal ended the child, hence the ASSERT; a child
        // that got as far as _exit(0) stops the test here.
        ASSERT_TRUE(WIFSIGNALED(status)) << signal_number;
        EXPECT_EQ(WTERMSIG(status), signal_number);
        EXPECT_EQ(unexpectedNames(folder.path(), {"done.txt", "old.txt"}), std::vector<std::string>{}) << signal_number;
        EXPECT_EQ(readFile(folder / "done.txt"), new_text);
        EXPECT_EQ(readFile(folder / "old.txt"), "old\n");
    }
}

// Writing to a reader that has gone away is a failed write, not the end of the process.
TEST(OutputFile, AClosedPipeDoesNotEndTheProcess) {
    // By default SIGPIPE ends a process that writes to a pipe without readers, so a child makes
    // the attempt. It exits with 3 if there is no pipe, with 4 if the write does not fail with
    // EPIPE.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        guardOutputs();
        int ends[2];
        if (pipe(ends) != 0) _exit(3);
        close(ends[0]);
        const bool failed = write(ends[1], "x", 1) < 0 && errno == EPIPE;
        _exit(failed ? 0 : 4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The lock goes with the file, so a symlink to it meets the same lock. All holders live in one
// process, so the lock must also work between objects: classic fcntl() record locks never conflict
// within a process and would not give busy.
TEST(RunLock, ASecondLockOnTheSameFileIsRefusedUntilTheFirstEnds) {
    TempDir folder;
    const fs::path input = folder / "net.inp";
    writeFile(input, "[TITLE]\n");
    fs::create_symlink(input, folder / "other name.inp");
    {
        RunLock first, second, by_other_name;
        EXPECT_EQ(first.lockFile(input.string()), RunLock::Result::locked);
        EXPECT_EQ(second.lockFile(input.string()), RunLock::Result::busy);
        EXPECT_EQ(by_other_name.lockFile((folder / "other name.inp").string()), RunLock::Result::busy);
    }
    RunLock later;
    EXPECT_EQ(later.lockFile(input.string()), RunLock::Result::locked);
    RunLock missing;
    EXPECT_EQ(missing.lockFile((folder / "absent.inp").string()), RunLock::Result::failed);
    EXPECT_EQ(readFile(input), "[TITLE]\n");
}

// A lock file exists only while its lock is held; a name taken by anything but a lock file
// is never used, never changed and never removed.
TEST(RunLock, ALockFileIsRemovedWithItsLockAndNothingElseIsTouched) {
    TempDir folder, elsewhere;
    const fs::path lock_name = folder / "p.lock";
    {
        RunLock first, second;
        EXPECT_EQ(first.lockBeside(lock_name.string()), RunLock::Result::locked);
        EXPECT_TRUE(fs::is_regular_file(lock_name));
        EXPECT_EQ(second.lockBeside(lock_name.string()), RunLock::Result::busy);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(lock_name)));

    // An empty regular file without a holder counts as a leftover lock file: it is taken over, and
    // removed at the end like a new one.
    writeFile(lock_name, "");  // left by a killed run
    {
        RunLock stale;
        EXPECT_EQ(stale.lockBeside(lock_name.string()), RunLock::Result::locked);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(lock_name)));

    // The first entry differs from a leftover lock file only by its contents. The link leads to an
    // empty file, so a check that followed it would take it for a stale lock.
    const struct {
        const char* label;
        std::function<void()> plant;
    } foreign[] = {
        {"a file with contents", [&] { writeFile(lock_name, "someone's notes\n"); }},
        {"a symlink to a file elsewhere",
         [&] {
             writeFile(elsewhere / "target", "");
             fs::create_symlink(elsewhere / "target", lock_name);
         }},
        {"a directory", [&] { fs::create_directory(lock_name); }},
    };
    for (const auto& c : foreign) {
        c.plant();
        const auto before = fs::symlink_status(lock_name).type();
        {
            // The scope ends before the type is read again, so a refused lock whose destructor
            // removed the name would be noticed.
            RunLock lock;
            EXPECT_EQ(lock.lockBeside(lock_name.string()), RunLock::Result::failed) << c.label;
        }
        EXPECT_EQ(fs::symlink_status(lock_name).type(), before) << c.label;
        fs::remove(lock_name);
    }
    EXPECT_EQ(readFile(elsewhere / "target"), "");
}

// Only a regular file (or a link to one) is opened, and never with a wait.
TEST(InputFile, OnlyRegularFilesAreOpened) {
    TempDir folder;
    writeFile(folder / "net.inp", "[TITLE]\n");
    fs::create_symlink(folder / "net.inp", folder / "link.inp");
    const testing::NonRegularFiles special(folder.path(), "net");
    // A plain open() for reading would wait on the FIFO, and would succeed on /dev/zero and on the
    // directory, so its success alone cannot decide.
    const struct {
        const char* label;
        std::string name;
        bool opens;
    } cases[] = {
        {"regular file", (folder / "net.inp").string(), true},
        {"symlink to a regular file", (folder / "link.inp").string(), true},
        {"FIFO without a writer", special.fifo.string(), false},
        {"character device", "/dev/zero", false},
        {"socket", special.socket.string(), false},
        {"directory", folder.path().string(), false},
        {"missing", (folder / "absent.inp").string(), false},
    };
    for (const auto& c : cases) {
        const int descriptor = openRegularInput(c.name);
        EXPECT_EQ(descriptor >= 0, c.opens) << c.label;
        if (descriptor < 0) continue;
        char first = 0;
        EXPECT_EQ(read(descriptor, &first, 1), 1) << c.label << ": reads block again";
        close(descriptor);
    }
}

TEST(InputFile, SameFileComparesTheFileNotTheName) {
    TempDir folder;
    writeFile(folder / "a.inp", "a");
    writeFile(folder / "b.inp", "a");
    fs::create_hard_link(folder / "a.inp", folder / "hard.inp");
    fs::create_symlink(folder / "a.inp", folder / "soft.inp");
    const std::string a = (folder / "a.inp").string();
    EXPECT_TRUE(sameFile(a, a));
    EXPECT_TRUE(sameFile(a, (folder.path() / "." / "a.inp").string()));
    EXPECT_TRUE(sameFile(a, (folder / "hard.inp").string()));
    EXPECT_TRUE(sameFile(a, (folder / "soft.inp").string()));
    EXPECT_FALSE(sameFile(a, (folder / "b.inp").string()));  // same bytes, another file
    EXPECT_FALSE(sameFile(a, (folder / "absent.inp").string()));
    // Equal names are not enough: without a file behind them the answer is false.
    EXPECT_FALSE(sameFile((folder / "absent.inp").string(), (folder / "absent.inp").string()));
}

}  // namespace
}  // namespace wdn
