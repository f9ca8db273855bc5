/*
 * Implements COM's task memory on the C heap, so a block from either allocating function suits
 * CoTaskMemFree.
 */
#include "platform/com/task_memory.h"

#include <cstdlib>

LPVOID CoTaskMemAlloc(SIZE_T bytes) { return std::malloc(bytes > 0 ? bytes : 1); }

LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T bytes) {
    if (!block) return CoTaskMemAlloc(bytes);
    if (bytes == 0) {
        std::free(block);
        return nullptr;
    }
    // When this fails, realloc leaves the old block as it was, still the caller's to free.
    return std::realloc(block, bytes);
}

void CoTaskMemFree(LPVOID block) { std::free(block); }
