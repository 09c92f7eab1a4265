#include "base/text_output.h"

#include <unistd.h>

#include <charconv>
#include <utility>

namespace wdn {

namespace {

constexpr size_t flush_threshold = 1 << 20;

}  // namespace

TextOutput::TextOutput(TextOutput&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      buffer_(std::move(other.buffer_)),
      written_(other.written_),
      failed_(other.failed_) {}

bool TextOutput::open(const std::string& file_name) {
    file_ = std::fopen(file_name.c_str(), "w");
    if (file_ == nullptr) return false;
    buffer_.reserve(flush_threshold + 4096);
    flushIfFull();
    return true;
}

void TextOutput::keepOnly(size_t size) {
    if (size >= this->size()) return;
    if (size >= written_) {
        buffer_.resize(size - written_);
        return;
    }
    buffer_.clear();
    if (std::fflush(file_) != 0 || ftruncate(fileno(file_), static_cast<off_t>(size)) != 0 ||
        std::fseek(file_, static_cast<long>(size), SEEK_SET) != 0) {
        failed_ = true;
    }
    written_ = size;
}

TextOutput::~TextOutput() {
    if (file_ != nullptr) std::fclose(file_);
}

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

void TextOutput::flushIfFull() {
    if (buffer_.size() >= flush_threshold) flushBuffer();
}

void TextOutput::flushBuffer() {
    if (file_ == nullptr || buffer_.empty()) return;
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) failed_ = true;
    written_ += buffer_.size();
    buffer_.clear();
}

bool TextOutput::finish() {
    flushBuffer();
    if (file_ != nullptr) {
        if (std::fflush(file_) != 0) failed_ = true;
        if (std::fclose(file_) != 0) failed_ = true;
        file_ = nullptr;
    }
    return !failed_;
}

}  // namespace wdn
