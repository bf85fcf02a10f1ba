/*
 * Wraps dlopen and dlsym so that one object holds a loaded extension library and its entry points.
 * Construction loads and resolves; init must come next, since names, function and call work on
 * what the library has registered; destruction runs the library's cleanup and then unloads it. The
 * free functions build argument records, turn a result into text and locate a path beside the
 * program.
 */
#include "host_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace {

template <typename Entry>
void resolve(void* handle, const char* symbol, const std::string& path, Entry& entry) {
    void* address = dlsym(handle, symbol);
    if (address == nullptr) {
        // A constructor that throws gets no destructor call, so the handle has to be closed here.
        dlclose(handle);
        throw HostLoadError(path + ": missing entry point " + symbol);
    }
    entry = reinterpret_cast<Entry>(address);
}

}  // namespace

HostLibrary::HostLibrary(const std::string& path) {
    // RTLD_NOW makes an unresolved function symbol fail here, as a HostLoadError, and not in the
    // middle of a later call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        throw HostLoadError(std::string("cannot load ") + dlerror());
    }
    resolve(handle_, "tarvel_lib_init", path, lib_init);
    resolve(handle_, "tarvel_get_functions", path, get_functions);
    resolve(handle_, "tarvel_get_function", path, get_function);
    resolve(handle_, "tarvel_lib_cleanup", path, lib_cleanup);
}

HostLibrary::~HostLibrary() {
    lib_cleanup();
    dlclose(handle_);
}

void HostLibrary::init() const {
    lib_init();
}

std::vector<std::string> HostLibrary::names() const {
    std::vector<std::string> result;
    for (const char** name = get_functions(); *name != nullptr; ++name) {
        result.emplace_back(*name);
    }
    return result;
}

TarvelScriptFunction HostLibrary::function(const char* name) const {
    return reinterpret_cast<TarvelScriptFunction>(get_function(name));
}

TarvelValue HostLibrary::call(const char* name, std::vector<TarvelValue>& args) const {
    // Through this->, since cppcheck 2.22 does not see a call of the member function(), whose
    // return type is the function pointer alias TarvelScriptFunction, and reports call as one
    // that could be static (functionStatic in scripts/lint with that version).
    TarvelScriptFunction script_function = this->function(name);
    if (script_function == nullptr) {
        throw std::invalid_argument(std::string("unknown function ") + name);
    }
    return script_function(args.empty() ? nullptr : args.data(), static_cast<int>(args.size()));
}

TarvelValue HostLibrary::call(const char* name, std::vector<TarvelValue>&& args) const {
    // The named parameter args is an lvalue, so this picks the overload above and does not
    // recurse.
    return call(name, args);
}

TarvelValue host_int(std::int32_t n) {
    TarvelValue value{};
    value.type = TARVEL_INT;
    value.data.int_val = n;
    return value;
}

// Stores the pointer alone: text must outlive each use of the returned record.
TarvelValue host_string(const char* text) {
    TarvelValue value{};
    value.type = TARVEL_STRING;
    value.data.string_val = text;
    return value;
}

std::string describe(const TarvelValue& value) {
    if (value.type == TARVEL_INT) {
        return "INT " + std::to_string(value.data.int_val);
    }
    // Both fields must match: kind 2 with int_val 5 comes out as "KIND 2 5".
    if (value.type == TARVEL_FAILURE && value.data.int_val == 0) {
        return "FAILURE";
    }
    return "KIND " + std::to_string(value.type) + " " + std::to_string(value.data.int_val);
}

std::string beside_program(const std::string& relative) {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return relative;
    }
    // Resolves ".." by text alone: /opt/t/bin with ../lib/a.so gives /opt/t/lib/a.so.
    return (program.parent_path() / relative).lexically_normal().string();
}
