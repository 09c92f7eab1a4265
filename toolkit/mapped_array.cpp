#include "toolkit/mapped_array.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace wdn::engine {
namespace {

void* mapMore(void* pages, size_t bytes, size_t new_bytes) {
    if (pages == nullptr) {
        void* mapped = mmap(nullptr, new_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return mapped == MAP_FAILED ? nullptr : mapped;
    }
#ifdef MREMAP_MAYMOVE
    void* moved = mremap(pages, bytes, new_bytes, MREMAP_MAYMOVE);
    return moved == MAP_FAILED ? nullptr : moved;
#else
    void* copy = mapMore(nullptr, 0, new_bytes);
    if (copy != nullptr) {
        std::memcpy(copy, pages, bytes);
        munmap(pages, bytes);
    }
    return copy;
#endif
}

}  // namespace

void* growMappedPages(void* pages, size_t& bytes, size_t wanted) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    if (wanted > static_cast<size_t>(-1) - page) throw std::bad_alloc();
    const size_t needed = (wanted + page - 1) / page * page;
    // Twice the size, so that a table grown element by element is moved a logarithmic number
    // of times; pages never written cost no memory. Just what is needed if that is refused.
    for (size_t new_bytes : {std::max(needed, 2 * bytes), needed}) {
        if (void* grown = mapMore(pages, bytes, new_bytes)) {
            bytes = new_bytes;
            return grown;
        }
    }
    throw std::bad_alloc();
}

void releaseMappedPages(void* pages, size_t bytes) {
    if (pages != nullptr) munmap(pages, bytes);
}

}  // namespace wdn::engine
