#pragma once

#include <cstddef>
#include <limits>
#include <new>
#include <type_traits>

namespace wdn::engine {

// Anonymous pages (zero-filled, read and write) mapped from the system, `bytes` of them at
// `pages` (nullptr and 0 at first), grown to hold at least `wanted` bytes with their contents
// kept: on Linux the pages move instead of being copied, so a growth never holds the old and
// the new copy at once. Returns where they are now and sets `bytes` to the size mapped; throws
// std::bad_alloc when the system refuses, the pages then left as they were.
void* growMappedPages(void* pages, size_t& bytes, size_t wanted);

// Gives the pages back to the system at once.
void releaseMappedPages(void* pages, size_t bytes);

// A growable array of elements whose all-zero bytes are their initial value, in pages of its
// own instead of the C library's heap. The C library keeps a large block freed by a thread
// in that thread's arena, resident for the rest of the process; these pages go back to the
// system on release, and only the pages written are ever resident.
template <typename T>
class MappedArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    MappedArray() = default;
    ~MappedArray() { release(); }
    MappedArray(const MappedArray&) = delete;
    MappedArray& operator=(const MappedArray&) = delete;

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }
    const T* data() const { return data_; }

    // Grows to `count` elements, the new ones zero; never shrinks.
    void growTo(size_t count) {
        if (count <= size_) return;
        if (count > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_alloc();
        if (count * sizeof(T) > bytes_) data_ = static_cast<T*>(growMappedPages(data_, bytes_, count * sizeof(T)));
        size_ = count;
    }

    void release() {
        releaseMappedPages(data_, bytes_);
        data_ = nullptr;
        size_ = 0;
        bytes_ = 0;
    }

private:
    T* data_ = nullptr;
    size_t size_ = 0;
    size_t bytes_ = 0;
};

}  // namespace wdn::engine
