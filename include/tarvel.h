// The Tarvel host extension interface: the value record shared with the host, the
// script-function signature, the function registry and the four entry points that a
// host resolves after loading an extension library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Kind codes of a TarvelValue. The host defines further codes; the fixed underlying
// type makes any 32-bit code it passes a valid value of this type.
enum TarvelValueType : std::int32_t {
    TARVEL_INT = 0,
    TARVEL_STRING = 3,
};

struct TarvelValue {
    TarvelValueType type;
    // Bytes 4 to 7 are alignment padding for the payload; neither side gives them meaning.
    union {
        std::int32_t int_val;
        const char* string_val;
    } data;
};

static_assert(sizeof(TarvelValue) == 16, "TarvelValue must match the host's 16-byte record");
static_assert(alignof(TarvelValue) == 8, "TarvelValue must be 8-byte aligned");
static_assert(offsetof(TarvelValue, data) == 8, "the payload starts at byte 8");

using TarvelScriptFunction = TarvelValue (*)(TarvelValue* args, int arg_count);

// Names of the script functions paired with untyped pointers to them, in registration order.
class TarvelLibrary {
public:
    // Appends to both sequences or, when an allocation fails, to neither.
    void register_function(const std::string& name, void* function);
    // A null-terminated array of the registered names, valid until the next call, the next
    // registration or the unloading of the library.
    const char** get_function_names();
    // The pointer of the first entry registered under exactly this name, or null.
    void* get_function(const char* name) const;

private:
    std::vector<std::string> function_names;
    std::vector<void*> function_ptrs;
};

#define TARVEL_EXPORT __attribute__((visibility("default")))

extern "C" {
TARVEL_EXPORT void tarvel_lib_init();
TARVEL_EXPORT const char** tarvel_get_functions();
TARVEL_EXPORT void* tarvel_get_function(const char* name);
TARVEL_EXPORT void tarvel_lib_cleanup();
}
