// Compiled into every program of a sanitized build (DRELM_SANITIZE) that loads the
// library through the stand-in host: the tests, the tarvel-host tool, the demo, the
// benchmarks and the fuzzer.
#include <dlfcn.h>

extern "C" {

// SDL opens the GL and EGL libraries, and they open the Mesa driver, on every initSDL,
// and closes them all again on cleanup. Mesa keeps some allocations in its globals
// until the process ends; once its code and data are unmapped, LeakSanitizer counts
// those allocations as leaks and can name none of their frames (or names whatever was
// mapped at that address later). So every library that some other library opens is
// kept mapped: its globals stay roots and its frames keep their names. The library
// under test is opened by the host code of the program itself, and is still really
// unloaded every time the host closes it, so a leak of its own is still reported.
void* dlopen(const char* file, int mode) {
    using Open = void* (*)(const char*, int);
    static const Open next_dlopen = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
    Dl_info caller{};
    Dl_info program{};
    const bool caller_known = dladdr(__builtin_return_address(0), &caller) != 0;
    dladdr(reinterpret_cast<void*>(&dlopen), &program);
    if (!caller_known || caller.dli_fbase != program.dli_fbase) {
        mode |= RTLD_NODELETE;
    }
    return next_dlopen(file, mode);
}

// The stricter checks that are off by default. Allocation stacks keep the fast
// unwinder: it follows the library and the host, which keep their frame pointers, while
// the slow one makes every allocation of llvmpipe's shader compiler so slow that a test
// drawing one frame runs for minutes.
const char* __asan_default_options() {
    return "detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:detect_leaks=1";
}

// Two system libraries leak on their own, whatever drelm does, and are exempt by name:
// - libGLX_mesa.so.0: Mesa's software GLX path (the one an Xvfb gets) builds its screen
//   set-up twice for every display opened and drops the first copy, about 100 KB a window;
// - libdbus-1.so.3: on X11 without a session bus, SDL's D-Bus start-up makes libdbus try
//   to autolaunch one, and libdbus drops its 1 KB read buffer when that fails.
// Only leaks allocated within those libraries are exempt: drelm's and SDL's own
// allocations never pass through them and are still reported. The exemption prints no
// summary, since the programs' standard error is part of what the tests read.
const char* __lsan_default_suppressions() {
    return "leak:libGLX_mesa.so.0\nleak:libdbus-1.so.3\n";
}

const char* __lsan_default_options() {
    return "print_suppressions=0";
}

const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

}  // extern "C"
