#pragma once

#include <fcntl.h>

#include <cstddef>
#include <string>

namespace wdn {

// An output file that appears whole or not at all. Its bytes go to a new temporary file in
// the target's own folder (created exclusively, so a planted name is never followed); only
// `commit` syncs it and renames it over the target. A symlink standing at the target is
// replaced, never written through. A killed run therefore leaves the target absent, as it
// was, or complete. The temporary is removed when the file is discarded or destroyed
// uncommitted, and by the handlers of `guardOutputs` when a signal ends the process.
// A device, FIFO or socket standing at the target is no file to replace: it is opened and
// written through, and committing only closes it.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Creates the temporary for `target`, opened with `access` (O_WRONLY or O_RDWR), or opens
    // the device at `target`; false (errno set) when the folder cannot take it or the target is
    // a directory, which a rename could not replace either.
    bool create(const std::string& target, int access = O_WRONLY);
    bool isOpen() const { return descriptor_ >= 0; }
    // Whether a device, FIFO or socket stands at `target` now: what `create` would write through.
    static bool writesThrough(const std::string& target);
    // For a writer that reads, seeks and writes on its own (the engine's host layer).
    int descriptor() const { return descriptor_; }
    const std::string& target() const { return target_; }
    // Where another writer (the engine) may write the contents instead.
    const std::string& temporaryName() const { return temporary_; }

    // Every byte or false; a failure also makes `commit` fail.
    bool write(const char* bytes, size_t size);
    // Keeps only the first `size` bytes; the next write goes after them.
    bool truncate(size_t size);

    // Syncs the bytes written so far now, where a thread of its own can wait for the disk, so
    // that `commit` has little left to sync; a failure also makes `commit` fail.
    bool sync();
    // Syncs and closes the temporary and renames it over the target: true when the target now
    // holds every byte written. False otherwise, with the temporary gone and the target as it
    // was.
    bool commit();
    // Removes the temporary; the target stays as it was.
    void discard();

private:
    std::string target_;
    std::string temporary_;
    int descriptor_ = -1;
    int registry_slot_ = -1;
    bool failed_ = false;
    bool writes_through_ = false;  // a device or FIFO at the target: no temporary
};

// The process's signal dispositions for writing outputs, set once by main: SIGINT, SIGTERM,
// SIGHUP and SIGQUIT remove the live temporaries (of every OutputFile and every name given to
// `registerTemporary`) and then end the process as the signal would; SIGPIPE is ignored, so
// that a console nobody reads no longer stops the run; SIGXFSZ is ignored, so that a file
// size limit is a failed write like a full disk.
void guardOutputs();

// Names a file the signal handlers remove, for temporaries that another writer creates; the
// slot (or -1 when all are taken) ends that with `unregisterTemporary`.
int registerTemporary(const std::string& name);
void unregisterTemporary(int slot);

// The creation of a temporary and its registration, made one step for the signal handlers:
// between begin and end the removing signals wait in this thread, and a handler that runs in
// another thread meanwhile waits for the end before it removes the files. Once a handler has
// begun, begin returns false and nothing may be created. Between the two calls nothing may
// leave the frame other than by returning (the engine's host layer calls them around a
// single open).
bool beginTemporaryCreation();
void endTemporaryCreation();

// Advisory lock held by one run over its output set, released when the lock is destroyed or
// the process ends however it ends (the kernel drops it: nothing is left to clean up).
class RunLock {
public:
    enum class Result { locked, busy, failed };
    RunLock() = default;
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    ~RunLock();

    // Locks the existing file `name` without waiting: busy when another run holds it.
    Result lockFile(const std::string& name);
    // Locks the lock file `name`, created when absent and removed again on release (also by
    // the signal handlers). A name that is not a regular file of its own is never used.
    Result lockBeside(const std::string& name);

private:
    void release();

    int descriptor_ = -1;
    std::string removed_name_;  // the lock file to remove on release, when this lock made it
    int registry_slot_ = -1;
};

}  // namespace wdn
