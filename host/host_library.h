// A stand-in for the Tarvel interpreter's side of the extension interface: loads an
// extension library by path, resolves its four entry points, lists and resolves its
// script functions and calls them with vectors of values. For tests, benchmarks, the
// demo and the tarvel-host tool; it is not an interpreter.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "drelm/tarvel.h"

// A library that could not be loaded or lacks an entry point; what() is one line.
class HostLoadError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

class HostLibrary {
public:
    // Loads the library and resolves its entry points. Throws HostLoadError.
    explicit HostLibrary(const std::string& path);
    // Runs tarvel_lib_cleanup, then unloads.
    ~HostLibrary();
    HostLibrary(const HostLibrary&) = delete;
    HostLibrary& operator=(const HostLibrary&) = delete;

    // Calls tarvel_lib_init, which registers the script functions.
    void init() const;
    // The registered names, in the library's order.
    std::vector<std::string> names() const;
    // The function registered under name, or null.
    TarvelScriptFunction function(const char* name) const;
    // Calls the named function with args; throws std::invalid_argument for an unknown name.
    TarvelValue call(const char* name, std::vector<TarvelValue>& args) const;
    TarvelValue call(const char* name, std::vector<TarvelValue>&& args = {}) const;

    // The raw entry points, for callers that test the boundary itself.
    TarvelLibInitFunction lib_init = nullptr;
    TarvelGetFunctionsFunction get_functions = nullptr;
    TarvelGetFunctionFunction get_function = nullptr;
    TarvelLibCleanupFunction lib_cleanup = nullptr;

    void* handle() const { return handle_; }

private:
    void* handle_ = nullptr;
};

// A path relative to the directory of the running program, made absolute, so that a
// program finds a library placed beside it however its tree was moved. When the program's
// own path cannot be read, the relative path is returned as it is.
std::string beside_program(const std::string& relative);

TarvelValue host_int(std::int32_t n);
TarvelValue host_string(const char* text);

// "INT n", or "FAILURE" for the failure result, or "KIND k n" for anything else.
std::string describe(const TarvelValue& value);
