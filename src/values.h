// Results and argument checks shared by every script function.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "drelm/tarvel.h"

inline TarvelValue int_result(std::int32_t n) {
    TarvelValue result{};
    result.type = TARVEL_INT;
    result.data.int_val = n;
    return result;
}

inline TarvelValue failure_result() {
    TarvelValue result{};
    result.type = TARVEL_FAILURE;
    result.data.int_val = 0;
    return result;
}

// Writes one message line and flushes, so the line is out before the call returns.
void write_line(std::FILE* stream, const char* text);

// Writes the count message or the kind message of the first mismatch to standard error,
// for arguments that arguments_ok has refused.
void report_bad_arguments(const TarvelValue* args, int arg_count, std::span<const TarvelValueType> expected);

// True when args holds at least expected.size() records whose leading kinds match
// expected. Otherwise writes the count message or the kind message of the first
// mismatch to standard error. Nothing beyond expected.size() records is touched.
// Inline, so that the fixed kinds of a script function are checked without a call or a loop.
inline bool arguments_ok(const TarvelValue* args, int arg_count, std::span<const TarvelValueType> expected) {
    if (arg_count >= static_cast<int>(expected.size())) [[likely]] {
        std::size_t i = 0;
        while (i < expected.size() && args[i].type == expected[i]) {
            ++i;
        }
        if (i == expected.size()) [[likely]] {
            return true;
        }
    }
    report_bad_arguments(args, arg_count, expected);
    return false;
}

template <std::size_t N>
inline constexpr std::array<TarvelValueType, N> int_kinds = [] {
    std::array<TarvelValueType, N> kinds{};
    kinds.fill(TARVEL_INT);
    return kinds;
}();
