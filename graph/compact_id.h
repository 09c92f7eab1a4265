#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>

namespace wdn {

// An identifier of the graph tables in 16 bytes instead of a std::string's 32: a million
// vertices and a million edges with three identifiers each are held beside the engine through
// the whole run. Up to 15 bytes are held inline, the last byte counting the unused room; a
// longer identifier is held on the heap. The bytes are kept exactly, whatever they are.
class CompactId {
public:
    CompactId() noexcept { setInline(0); }
    CompactId(std::string_view text) { assign(text); }
    CompactId(const std::string& text) { assign(text); }
    CompactId(const char* text) { assign(text); }
    CompactId(const CompactId& other) { assign(other.view()); }
    CompactId(CompactId&& other) noexcept {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        other.setInline(0);
    }
    CompactId& operator=(const CompactId& other) {
        if (this != &other) *this = CompactId(other);
        return *this;
    }
    CompactId& operator=(CompactId&& other) noexcept {
        if (this != &other) {
            release();
            std::memcpy(bytes_, other.bytes_, sizeof bytes_);
            other.setInline(0);
        }
        return *this;
    }
    ~CompactId() { release(); }

    std::string_view view() const noexcept {
        if (onHeap()) return *heapText();
        return {bytes_, inline_room - static_cast<size_t>(bytes_[last])};
    }
    operator std::string_view() const noexcept { return view(); }
    size_t size() const noexcept { return view().size(); }
    bool empty() const noexcept { return size() == 0; }

    friend bool operator==(const CompactId& id, std::string_view text) noexcept { return id.view() == text; }

private:
    static constexpr size_t last = 15;
    static constexpr size_t inline_room = last;
    static constexpr char heap_mark = static_cast<char>(0x7f);  // above any unused room

    bool onHeap() const noexcept { return bytes_[last] == heap_mark; }
    const std::string* heapText() const noexcept {
        const std::string* text = nullptr;
        std::memcpy(&text, bytes_, sizeof text);
        return text;
    }
    void setInline(size_t size) noexcept { bytes_[last] = static_cast<char>(inline_room - size); }
    void assign(std::string_view text) {
        if (text.size() <= inline_room) {
            std::memcpy(bytes_, text.data(), text.size());
            setInline(text.size());
            return;
        }
        const std::string* held = new std::string(text);
        std::memcpy(bytes_, &held, sizeof held);
        bytes_[last] = heap_mark;
    }
    void release() noexcept {
        if (onHeap()) delete heapText();
    }

    alignas(8) char bytes_[16];
};

std::ostream& operator<<(std::ostream& out, const CompactId& id);

}  // namespace wdn
