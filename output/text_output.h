#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace wdn {

// An output file that the writers fill through a large buffer. Whether every byte
// reached the disk is known only after the final flush and close, so `finish` is the
// one place that decides success.
class TextOutput {
public:
    // Opens (creates or truncates) the file; on failure writes the open-failure message.
    bool open(const std::string& file_name);
    ~TextOutput();

    void text(std::string_view bytes) { buffer_.append(bytes); flushIfFull(); }
    void character(char c) { buffer_.push_back(c); flushIfFull(); }
    void integer(int64_t value);
    // %.6g form: six significant digits, trailing zeros and a bare point dropped.
    void general(double value);
    // Fixed notation with six decimals.
    void fixed(double value);

    // Flushes and closes; false (after the write-failure message) when anything failed.
    bool finish();

private:
    void flushIfFull();
    void flushBuffer();

    std::string file_name_;
    std::FILE* file_ = nullptr;
    std::string buffer_;
    bool failed_ = false;
};

// The same number forms for callers that build text themselves.
void appendGeneral(std::string& out, double value);
void appendFixed(std::string& out, double value);

}  // namespace wdn
