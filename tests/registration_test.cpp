// A registration that runs out of memory must leave the registry as it was: both
// sequences grow together or not at all. The library's objects are linked in directly,
// and this executable's operator new fails on demand.
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "drelm/tarvel.h"

namespace {

// Allocations left before the next one fails; negative means never fail.
int allocations_until_failure = -1;

int marker_a;
int marker_b;

std::size_t listed(TarvelLibrary& library) {
    std::size_t n = 0;
    for (const char** name = library.get_function_names(); *name != nullptr; ++name) {
        ++n;
    }
    return n;
}

TEST(Registration, FailedAllocationAppendsToNeitherSequence) {
    // Each attempt fails at a later allocation, until one registration goes through.
    for (int fail_at = 0;; ++fail_at) {
        TarvelLibrary library;
        library.register_function("first", &marker_a);
        allocations_until_failure = fail_at;
        bool failed = false;
        try {
            library.register_function(std::string(40, 'x'), &marker_b);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        allocations_until_failure = -1;
        if (!failed) {
            EXPECT_GT(fail_at, 0);
            EXPECT_EQ(library.get_function(std::string(40, 'x').c_str()), &marker_b);
            break;
        }
        EXPECT_EQ(listed(library), 1u) << "failing allocation " << fail_at;
        EXPECT_EQ(library.get_function(std::string(40, 'x').c_str()), nullptr);
        // A pointer left behind by the failed attempt would pair "second" with marker_b.
        library.register_function("second", &marker_a);
        EXPECT_EQ(library.get_function("second"), &marker_a) << "failing allocation " << fail_at;
        EXPECT_EQ(listed(library), 2u);
    }
}

}  // namespace

// These replacements pair malloc with free themselves; once they are inlined GCC sees
// memory from new reach free and warns, although the pairing is the replacement's own.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    if (allocations_until_failure == 0) {
        throw std::bad_alloc();
    }
    if (allocations_until_failure > 0) {
        --allocations_until_failure;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

// GoogleTest's sorts take their buffers with the nothrow form and give them back through
// the replaced operator delete below, so the nothrow form must allocate with malloc too.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
