#include "opening_libraries.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// SDL loads its GL libraries at every SDL_Init and unloads them at every SDL_Quit, and
// with them libglvnd's dispatch, Mesa's EGL or GLX vendor library and its driver, which
// the vendor library loads and unloads with each display. Loading and unloading Mesa's EGL
// stack again costs some 15 KiB that are never given back, and after about a thousand
// openings on the offscreen or the Wayland driver the process aborts with "free(): invalid
// pointer" inside SDL_DestroyRenderer (libEGL_mesa, swrast_dri). SDL alone does the same
// when it opens and quits in a loop. Holding SDL's libEGL.so.1 alone cures the abort; the
// driver, loaded anew with each display, still adds up to 2 KiB an opening. So all of them
// are marked never to be unloaded, and stay for the rest of the process, also when this
// library is unloaded: libglvnd's libGLdispatch and libGLESv2, and Mesa's libEGL_mesa and
// libgallium, keep their current context in initial-exec thread-local storage, which glibc
// takes from the process's fixed static TLS block at each load and does not give back at
// the unload. Released with this
// library, they are loaded again by its next life, and on Debian 13 (glibc 2.41, Mesa 25)
// the block runs out after some 190 lives, where eglInitialize fails and SDL says "Could
// not find a valid EGL device to initialize". To see it: load, open, close and unload this
// library in a loop on the offscreen driver, with the references released at unload; a
// larger block (GLIBC_TUNABLES=glibc.rtld.optional_static_tls=8000000) makes it pass.
std::vector<std::string> loaded_libraries() {
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* found) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
                static_cast<std::vector<std::string>*>(found)->emplace_back(info->dlpi_name);
            }
            return 0;
        },
        &names);
    return names;
}

std::vector<std::string> loaded_before_opening;

}  // namespace

void note_libraries_before_opening() {
    loaded_before_opening = loaded_libraries();
}

void keep_libraries_of_opening() {
    for (const std::string& name : loaded_libraries()) {
        if (std::find(loaded_before_opening.begin(), loaded_before_opening.end(), name) !=
            loaded_before_opening.end()) {
            continue;
        }
        // RTLD_NODELETE sticks to the library once set; the reference taken here can go.
        void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        if (handle != nullptr) {
            dlclose(handle);
        }
    }
    loaded_before_opening.clear();
}
