/*
 * Gives the host its script functions by name. tarvel_lib_init copies the fixed table into
 * tarvel_lib_registry, and the name list and the lookup then answer from two parallel vectors,
 * where one index stands for the same function in both. A lookup finds only what has been
 * registered by then.
 */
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
    for (const Registration& row : registration_table) {
        // The cast drops the signature, so a caller must cast back to TarvelScriptFunction before
        // calling.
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
