#include "base/text_output.h"

#include <charconv>
#include <utility>

namespace wdn {

namespace {

constexpr size_t flush_threshold = 1 << 20;

}  // namespace

TextOutput::TextOutput(TextOutput&& other) noexcept
    : file_(std::move(other.file_)),
      buffer_(std::move(other.buffer_)),
      written_(other.written_),
      failed_(other.failed_) {}

bool TextOutput::open(const std::string& file_name) {
    if (!file_.create(file_name)) return false;
    buffer_.reserve(flush_threshold + 4096);
    flushIfFull();
    return true;
}

bool TextOutput::openAhead(const std::string& file_name) {
    return !OutputFile::writesThrough(file_name) && open(file_name);
}

void TextOutput::keepOnly(size_t size) {
    if (size >= this->size()) return;
    if (size >= written_) {
        buffer_.resize(size - written_);
        return;
    }
    buffer_.clear();
    if (!file_.truncate(size)) failed_ = true;
    written_ = size;
}

TextOutput::~TextOutput() = default;

void TextOutput::integer(int64_t value) {
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    buffer_.append(digits, result.ptr);
    flushIfFull();
}

void TextOutput::general(double value) {
    appendGeneral(buffer_, value);
    flushIfFull();
}

void TextOutput::general(float value) {
    appendGeneral(buffer_, value);
    flushIfFull();
}

void TextOutput::fixed(double value) {
    appendFixed(buffer_, value);
    flushIfFull();
}

void TextOutput::append(const TextOutput& held) {
    if (!file_.isOpen()) {
        buffer_.append(held.buffer_);
        return;
    }
    // A large text goes to the file as it is, not through the buffer.
    flushBuffer();
    if (!file_.write(held.buffer_.data(), held.buffer_.size())) failed_ = true;
    written_ += held.buffer_.size();
}

void TextOutput::flushIfFull() {
    if (buffer_.size() >= flush_threshold) flushBuffer();
}

void TextOutput::flushBuffer() {
    if (!file_.isOpen() || buffer_.empty()) return;
    if (!file_.write(buffer_.data(), buffer_.size())) failed_ = true;
    written_ += buffer_.size();
    buffer_.clear();
}

void TextOutput::syncAhead() {
    if (!file_.isOpen()) return;
    flushBuffer();
    if (!file_.sync()) failed_ = true;
}

bool TextOutput::finish() {
    flushBuffer();
    if (file_.isOpen()) {
        if (failed_) {
            file_.discard();
        } else if (!file_.commit()) {
            failed_ = true;
        }
    }
    return !failed_;
}

}  // namespace wdn
