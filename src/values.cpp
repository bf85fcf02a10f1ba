/*
 * Writes the library's messages, flushing each one at once, and works out which argument check
 * failed.
 */
#include "values.h"

namespace {

const char* kind_name(TarvelValueType kind) {
    return kind == TARVEL_STRING ? "TARVEL_STRING" : "TARVEL_INT";
}

}  // namespace

void write_line(std::FILE* stream, const char* text) {
    std::fputs(text, stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

void report_bad_arguments(const TarvelValue* args, int arg_count, std::span<const TarvelValueType> expected) {
    const auto minimum = static_cast<int>(expected.size());
    // Comes before the loop, which reads args up to minimum: with one kind expected and no
    // arguments, this prints "at least 1 arguments, got 0".
    if (arg_count < minimum) {
        std::fprintf(stderr, "Error: Expected at least %d arguments, got %d\n", minimum, arg_count);
        std::fflush(stderr);
        return;
    }
    for (int i = 0; i < minimum; ++i) {
        if (args[i].type != expected[static_cast<std::size_t>(i)]) {
            // Positions count from 1 in the message, so a mismatch at args[0] is argument 1.
            std::fprintf(stderr, "Error: Argument %d must be of type %s\n", i + 1, kind_name(expected[static_cast<std::size_t>(i)]));
            std::fflush(stderr);
            return;
        }
    }
}
