#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/number_form.h"
#include "base/output_file.h"

namespace wdn {

// An output file filled through a large buffer. Whether every byte reached the disk is
// known only after the final flush and close, so `finish` is the one place that decides
// success; only then does the file take its name (OutputFile), and a run that ends or fails
// before leaves the name as it was. It says nothing itself: each program words its own
// messages. Text added before `open` is held in memory and written
// first: a file's text can be prepared while the run still waits for something else.
class TextOutput {
public:
    TextOutput() = default;
    TextOutput(TextOutput&& other) noexcept;
    TextOutput& operator=(TextOutput&&) = delete;
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;
    ~TextOutput();

    // Opens the file's temporary beside its name; false when it cannot.
    bool open(const std::string& file_name);
    // For text made ahead of its turn: opens the temporary now, so that the text goes to it as
    // it is made instead of being held in memory; the name is still taken only by `finish`.
    // False, with nothing opened, where the temporary cannot be made now or a device or FIFO
    // stands at the name (its reader would get the text before its turn, and the open may wait
    // for a reader): the text is then held until `open`.
    bool openAhead(const std::string& file_name);
    bool isOpen() const { return file_.isOpen(); }

    void text(std::string_view bytes) { buffer_.append(bytes); flushIfFull(); }
    void character(char c) { buffer_.push_back(c); flushIfFull(); }
    // Adds the text that `held`, never opened, holds in memory (made on another thread, say),
    // handing it to the file at once where this output is open.
    void append(const TextOutput& held);
    void integer(int64_t value);
    // The number forms of base/number_form.h: %.{p}g and %.{p}f with the fewest digits, at
    // least six, that read back as the value.
    void general(double value);
    void general(float value);
    void fixed(double value);
    // How many bytes have been added so far, and dropping every byte added after the first
    // `size`, also from the file.
    size_t size() const { return written_ + buffer_.size(); }
    void keepOnly(size_t size);

    // For text made ahead of its turn into an open temporary: hands it to the file and syncs it
    // now, beside the run, so that `finish` at its turn has almost nothing left to wait for.
    void syncAhead();
    // Flushes, closes and puts the file in place; false when anything failed.
    bool finish();

private:
    void flushIfFull();
    void flushBuffer();

    OutputFile file_;
    std::string buffer_;
    size_t written_ = 0;  // bytes handed to the file
    bool failed_ = false;
};

// The same number forms for callers that build text themselves.
void appendGeneral(std::string& out, double value);
void appendFixed(std::string& out, double value);

}  // namespace wdn
