/* The Tarvel host extension interface: the value record shared with the host, the
 * script-function signature and the four entry points that a host resolves after loading
 * an extension library; in C++ also the library's function registry. The same header
 * serves hosts written in C11 and in C++.
 *
 * What a host can rely on when it calls drelm:
 * - Records travel by value: a script function takes a pointer to the host's array of
 *   arg_count records and returns one record. A result is either kind TARVEL_INT or the
 *   failure result (kind TARVEL_FAILURE, int_val 0), and never carries a string.
 * - The host owns every argument array and the bytes of every string in it; the library
 *   reads them during the call only and keeps no pointer to them. The library owns the
 *   names it hands out with tarvel_get_functions.
 * - One thread: the host makes one call at a time, all from the thread that called
 *   initSDL, which owns the window and its events. The library starts no threads of its
 *   own, and delay blocks the calling thread.
 * - Output: the library writes nothing but one-line messages, each ended by a newline
 *   and flushed: argument errors on standard error, display problems (a closed display,
 *   an SDL failure, an invalid window size) on standard output. SDL and the graphics
 *   drivers beneath it may print lines of their own.
 */
#ifndef DRELM_TARVEL_H
#define DRELM_TARVEL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#define TARVEL_STATIC_ASSERT static_assert
#define TARVEL_ALIGNOF alignof
#else
#define TARVEL_STATIC_ASSERT _Static_assert
#define TARVEL_ALIGNOF _Alignof
#endif

/* Kind codes of a TarvelValue. The host defines further codes, so a kind is any 32-bit
 * code: in C++ through the enum's fixed underlying type, in C through the typedef, since a
 * C enum cannot fix its type. Kind 2 belongs to the host; the library only returns it, in
 * the failure result. */
#ifdef __cplusplus
enum TarvelValueType : int32_t {
#else
enum TarvelValueType {
#endif
    TARVEL_INT = 0,
    TARVEL_FAILURE = 2,
    TARVEL_STRING = 3
};
#ifndef __cplusplus
typedef int32_t TarvelValueType;
#endif

typedef struct TarvelValue {
    TarvelValueType type;
    /* Bytes 4 to 7 are alignment padding for the payload; neither side gives them meaning. */
    union {
        int32_t int_val;
        const char* string_val;
    } data;
} TarvelValue;

TARVEL_STATIC_ASSERT(sizeof(TarvelValueType) == 4, "a kind code is 32 bits wide");
TARVEL_STATIC_ASSERT(sizeof(TarvelValue) == 16, "TarvelValue must match the host's 16-byte record");
TARVEL_STATIC_ASSERT(TARVEL_ALIGNOF(TarvelValue) == 8, "TarvelValue must be 8-byte aligned");
TARVEL_STATIC_ASSERT(offsetof(TarvelValue, data) == 8, "the payload starts at byte 8");
#undef TARVEL_STATIC_ASSERT
#undef TARVEL_ALIGNOF

typedef TarvelValue (*TarvelScriptFunction)(TarvelValue* args, int arg_count);

#ifdef __cplusplus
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
#endif

#define TARVEL_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif
/* Registers the script functions; call it once after loading. */
TARVEL_EXPORT void tarvel_lib_init(void);
/* A null-terminated array of the registered names, owned by the library. */
TARVEL_EXPORT const char** tarvel_get_functions(void);
/* The function registered under exactly this name, to be called as a TarvelScriptFunction,
 * or null. */
TARVEL_EXPORT void* tarvel_get_function(const char* name);
/* Closes a display left open; call it before unloading. */
TARVEL_EXPORT void tarvel_lib_cleanup(void);
#ifdef __cplusplus
}
#endif

#endif
