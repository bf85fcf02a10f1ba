// tarvel-host [--library PATH] --list
// tarvel-host [--library PATH] 'initSDL "demo" 640 480' 'delay 100' 'cleanup'
// tarvel-host --help | --version
//
// Loads an extension library the way the Tarvel interpreter does and either lists its
// script functions or makes the given calls in order, printing each result. Without
// --library it loads the drelm library that was built or installed with it.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "host_library.h"

namespace {

// Exit status for a bad command line, a call that cannot be parsed or an unknown function name; a
// library that cannot be loaded gives 1.
constexpr int kUsageError = 2;

struct Call {
    std::string name;
    std::vector<TarvelValue> args;
};

// Holds the text of string arguments for the whole run; a deque keeps them in place.
std::deque<std::string> string_storage;

// Expects pos on the opening quote and leaves it just past the closing one. A backslash makes the
// next character literal, whatever it is, so \n yields a plain n. For "a\"b" with pos 0 the value
// is a"b and pos ends at 6. Without a closing quote the result is empty.
std::optional<std::string> read_quoted(const std::string& text, std::size_t& pos) {
    std::string value;
    for (++pos; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c == '"') {
            ++pos;
            return value;
        }
        if (c == '\\' && pos + 1 < text.size()) {
            c = text[++pos];
        }
        value += c;
    }
    return std::nullopt;
}

std::optional<std::int32_t> read_int(const std::string& word) {
    // strtoll would turn an empty word into 0 with end at the terminator, which the check below
    // would accept.
    if (word.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an older error would otherwise reject
    // a good number.
    errno = 0;
    const long long n = std::strtoll(word.c_str(), &end, 10);
    // The whole word must be used up: 12x stops at x and a lone - at its start. 2147483648 fits a
    // long long but not the record's 32 bits, so the range is checked before the cast.
    if (errno != 0 || *end != '\0' || n < INT32_MIN || n > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(n);
}

// "name arg arg ...": integers in decimal, strings in double quotes with \" and \\.
std::optional<Call> parse_call(const std::string& text, std::string& error) {
    Call call;
    std::size_t pos = 0;
    bool first = true;
    // Each turn skips spaces and takes one token, so pos always advances. For 'initSDL "demo" 640
    // 480' the turns give the name, a string and two integers, and the fifth finds the end.
    while (true) {
        while (pos < text.size() && text[pos] == ' ') {
            ++pos;
        }
        if (pos == text.size()) {
            break;
        }
        if (text[pos] == '"') {
            if (first) {
                error = "expected a function name";
                return std::nullopt;
            }
            std::optional<std::string> value = read_quoted(text, pos);
            if (!value) {
                error = "unterminated string";
                return std::nullopt;
            }
            // The record keeps only a pointer, and the call is made long after parsing. Adding at
            // the end of a deque moves no earlier string, whereas a growing vector would move them
            // and leave the pointers dangling.
            call.args.push_back(host_string(string_storage.emplace_back(*value).c_str()));
            continue;
        }
        const std::size_t end = text.find(' ', pos);
        const std::string word = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // With no space left the word runs to the end of the text, and pos goes there to end the
        // loop.
        pos = end == std::string::npos ? text.size() : end;
        if (first) {
            call.name = word;
        } else if (std::optional<std::int32_t> n = read_int(word)) {
            call.args.push_back(host_int(*n));
        } else {
            error = "not an integer or a quoted string: " + word;
            return std::nullopt;
        }
        first = false;
    }
    // Reached with no name when the text is empty or holds only spaces.
    if (call.name.empty()) {
        error = "expected a function name";
        return std::nullopt;
    }
    return call;
}

constexpr const char* kUsage =
    "usage: tarvel-host [--library PATH] --list\n"
    "       tarvel-host [--library PATH] 'name arg ...' ...\n"
    "       tarvel-host --help | --version\n";

int usage() {
    std::fputs(kUsage, stderr);
    return kUsageError;
}

void print_help() {
    std::fputs(kUsage, stdout);
    std::fputs("\n"
               "Loads a Tarvel extension library as the interpreter does, then lists its script\n"
               "functions or makes the given calls in order, printing each result as INT n or\n"
               "FAILURE. A call is one argument: a function name and its arguments, integers in\n"
               "decimal and strings in double quotes, with \\\" and \\\\ inside them.\n"
               "\n"
               "  --library PATH  load the library at PATH instead of the drelm library\n"
               "                  built or installed with this program\n"
               "  --list          print the names of the script functions, one a line\n"
               "  --help          print this help and exit\n"
               "  --version       print the version and exit\n",
               stdout);
}

// --help and --version stand alone: the exit status when the first argument is one of
// them, nothing otherwise.
std::optional<int> answer_help_or_version(int argc, char** argv) {
    const std::string option = argc > 1 ? argv[1] : "";
    if (option != "--help" && option != "--version") {
        return std::nullopt;
    }
    // Anything after --help or --version is a usage error, not ignored.
    if (argc != 2) {
        return usage();
    }
    if (option == "--help") {
        print_help();
    } else {
        std::printf("tarvel-host (drelm) %s\n", DRELM_VERSION_STRING);
    }
    return 0;
}

}  // namespace

// Works in stages so that a mistake is found before any script function runs: parse every call,
// load the library, look up every name, and only then make the calls in order.
int main(int argc, char** argv) {
    if (const std::optional<int> status = answer_help_or_version(argc, argv)) {
        return *status;
    }
    const bool library_given = argc > 1 && std::string(argv[1]) == "--library";
    // With --library the path is argv[2], so the rest starts at 3. The check below also covers a
    // missing path: --library alone has argc 2, and argv[2] is not read.
    const int first = library_given ? 3 : 1;
    if (first >= argc) {
        return usage();
    }
    const std::string library_path = library_given ? argv[2] : beside_program(DRELM_LIBRARY_FROM_PROGRAM);
    const bool list = std::string(argv[first]) == "--list";
    if (list && argc != first + 1) {
        return usage();
    }
    std::vector<Call> calls;
    for (int i = first; !list && i < argc; ++i) {
        std::string error;
        std::optional<Call> call = parse_call(argv[i], error);
        if (!call) {
            std::fprintf(stderr, "tarvel-host: cannot parse '%s': %s\n", argv[i], error.c_str());
            return kUsageError;
        }
        calls.push_back(std::move(*call));
    }
    try {
        // Declared inside the try block, so every way out of it after loading, the early returns
        // included, runs the library's cleanup and unloads it.
        HostLibrary library(library_path);
        library.init();
        if (list) {
            for (const std::string& name : library.names()) {
                std::printf("%s\n", name.c_str());
            }
            return 0;
        }
        for (const Call& call : calls) {
            // A separate pass over all calls: an unknown third name stops the run before the first
            // call has had any effect.
            if (library.function(call.name.c_str()) == nullptr) {
                std::fprintf(stderr, "tarvel-host: unknown function '%s'\n", call.name.c_str());
                return kUsageError;
            }
        }
        for (Call& call : calls) {
            const TarvelValue result = library.call(call.name.c_str(), call.args);
            std::printf("%s\n", describe(result).c_str());
            // Output to a pipe or file is buffered in blocks; flushing shows each result before
            // the next call, which may block or end the process.
            std::fflush(stdout);
        }
    } catch (const HostLoadError& e) {
        std::fprintf(stderr, "tarvel-host: %s\n", e.what());
        return 1;
    }
    // A call that returned the failure result is printed as FAILURE and still ends in status 0.
    return 0;
}
