#include "gl_libraries.h"

#include <dlfcn.h>

#include <iterator>

namespace {

// SDL loads these by name for its GL and GLES renderers at every SDL_Init and unloads them
// at every SDL_Quit, and with them libglvnd's dispatch and Mesa's drivers. Unloading and
// loading Mesa's EGL stack again costs some 15 KiB a time that is never given back, and
// after about a thousand openings on the offscreen driver the process aborts with
// "free(): invalid pointer" inside SDL_DestroyRenderer (libEGL_mesa, swrast_dri); SDL
// alone does the same when it is initialised and quit in a loop. Held here, they are
// loaded once for the library's whole life.
constexpr const char* gl_library_names[] = {"libEGL.so.1", "libGL.so.1", "libGLESv2.so.2"};

class HeldLibraries {
public:
    HeldLibraries() = default;
    HeldLibraries(const HeldLibraries&) = delete;
    HeldLibraries& operator=(const HeldLibraries&) = delete;
    ~HeldLibraries() {
        for (void* handle : handles_) {
            if (handle != nullptr) {
                dlclose(handle);
            }
        }
    }

    void hold_loaded() {
        for (std::size_t i = 0; i < std::size(gl_library_names); ++i) {
            if (handles_[i] == nullptr) {
                handles_[i] = dlopen(gl_library_names[i], RTLD_NOW | RTLD_NOLOAD);
            }
        }
    }

private:
    void* handles_[std::size(gl_library_names)] = {};
};

HeldLibraries held;

}  // namespace

void keep_gl_libraries_loaded() {
    held.hold_loaded();
}
