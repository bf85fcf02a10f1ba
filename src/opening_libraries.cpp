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
// driver, loaded anew with each display, still adds up to 2 KiB an opening. Held here, all
// of them are loaded once for this library's whole life.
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

class HeldLibraries {
public:
    HeldLibraries() = default;
    HeldLibraries(const HeldLibraries&) = delete;
    HeldLibraries& operator=(const HeldLibraries&) = delete;
    ~HeldLibraries() {
        for (auto handle = handles_.rbegin(); handle != handles_.rend(); ++handle) {
            dlclose(*handle);
        }
    }

    void note_before() { before_ = loaded_libraries(); }

    void hold_new() {
        for (const std::string& name : loaded_libraries()) {
            if (std::find(before_.begin(), before_.end(), name) != before_.end()) {
                continue;
            }
            void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
            if (handle == nullptr) {
                continue;
            }
            if (std::find(handles_.begin(), handles_.end(), handle) != handles_.end()) {
                dlclose(handle);
            } else {
                handles_.push_back(handle);
            }
        }
        before_.clear();
    }

private:
    std::vector<std::string> before_;
    std::vector<void*> handles_;
};

HeldLibraries held;

}  // namespace

void note_libraries_before_opening() {
    held.note_before();
}

void keep_libraries_of_opening() {
    held.hold_new();
}
