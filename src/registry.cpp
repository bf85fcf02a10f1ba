#include <string_view>

#include "script_functions.h"
#include "drelm/tarvel.h"

namespace {

struct Registration {
    const char* name;
    TarvelScriptFunction function;
};

// What tarvel_lib_init registers, in this order.
constexpr Registration registration_table[] = {
    {"initSDL", initSDL},
    {"renderFrame", renderFrame},
    {"pollEvent", pollEvent},
    {"getLastKey", getLastKey},
    {"getMousePos", getMousePos},
    {"clearRenderer", clearRenderer},
    {"setPixel", setPixel},
    {"drawLine", drawLine},
    {"drawRect", drawRect},
    {"drawRectOutline", drawRectOutline},
    {"drawCircle", drawCircle},
    {"getWindowSize", getWindowSize},
    {"delay", delay},
    {"cleanup", cleanup},
};

// A host may unload the library without tarvel_lib_cleanup. A display left open then stayed
// open in the process: its connections to the display server (two descriptors under X11 and
// Wayland), the GL driver's threads, and SDL's handlers of SIGINT and SIGTERM, which point
// into SDL's code, unloaded with the library where nothing else holds it, so that the next
// Ctrl-C ended the host with SIGSEGV. So the unloading closes the display as
// tarvel_lib_cleanup does; but not at the end of the process by exit(), which leaves
// nothing running anyway. There a child forked with the display open would close the
// parent's display over the connections they share (under X11 the parent's connection
// broke, under Wayland the compositor closed it), a display server that does not answer
// (one that is stopped) would hold the exit for ever, and another thread of the host's may
// be in a call of the script's. glibc's exit() runs its handlers, the destructors of static
// objects constructed since main began among them, before the destructor functions of the
// libraries; dlclose runs the library's destructor functions first, and then the
// destructors of its static objects. So an object constructed at tarvel_lib_init notes the
// end of the process in its destructor, which comes first only there.
bool process_ending = false;

struct ProcessEnd {
    ~ProcessEnd() { process_ending = true; }
};

[[gnu::destructor]] void close_display_at_unloading() {
    if (!process_ending) {
        cleanup(nullptr, 0);
    }
}

}  // namespace

TarvelLibrary tarvel_lib_registry;

// The pointer goes in first and comes out again if storing the name throws, so both vectors keep
// equal lengths and get_function can use an index from one in the other.
void TarvelLibrary::register_function(const std::string& name, void* function) {
    function_ptrs.push_back(function);
    try {
        function_names.push_back(name);
    } catch (...) {
        function_ptrs.pop_back();
        throw;
    }
}

// The strings still belong to function_names, and each call refills the one static array, so a
// result holds only until the next call or registration.
const char** TarvelLibrary::get_function_names() {
    static std::vector<const char*> names;
    names.clear();
    for (const std::string& name : function_names) {
        names.push_back(name.c_str());
    }
    // No count is returned; this null marks the end of the list.
    names.push_back(nullptr);
    return names.data();
}

// Of two entries with the same name, the one registered first is found. Null is turned away before
// the string_view, which may not be built from it.
void* TarvelLibrary::get_function(const char* name) const {
    if (name == nullptr) {
        return nullptr;
    }
    const std::string_view wanted(name);
    for (std::size_t i = 0; i < function_names.size(); ++i) {
        if (function_names[i] == wanted) {
            return function_ptrs[i];
        }
    }
    return nullptr;
}

extern "C" {

void tarvel_lib_init() {
    static const ProcessEnd noted_at_exit;
    for (const Registration& row : registration_table) {
        tarvel_lib_registry.register_function(row.name, reinterpret_cast<void*>(row.function));
    }
}

const char** tarvel_get_functions() {
    return tarvel_lib_registry.get_function_names();
}

void* tarvel_get_function(const char* name) {
    return tarvel_lib_registry.get_function(name);
}

void tarvel_lib_cleanup() {
    cleanup(nullptr, 0);
}

}  // extern "C"
