// libFuzzer target for the host boundary: each input is a sequence of calls, made the
// way a host makes them, to the script functions of the library loaded through its
// entry points, with argument vectors of any length, any kinds and any payloads. Every
// call must answer with an INT result in the function's range or with the failure
// result, and may write only the documented lines: one "Error: " line on standard
// error exactly when it fails, at most one display line on standard output otherwise.
//
// Input format, read from the front; a byte past the end reads as 0:
//   call      := selector:u8 body
//   selector  := 0..13 picks a script function in registration order (mod 16);
//                14 looks up a name, 15 checks the listing
//   body      := shape:u8 [count:i32 when negative] record*   (for a script function)
//              | text                                        (for a lookup)
//   shape     := shape % 4: 0 null vector with count 0, 1 empty vector with count 0,
//                2 negative count, 3 count shape / 4 % 10 (0 gives a null vector)
//   record    := kind:u8 payload      kind % 4: 0 INT, 1 STRING, 2 kind 2, 3 kind i32
//   payload   := STRING: text | any other kind: eight raw bytes (an INT's value is the
//                first four)
//   text      := length:u8 (mod 32) bytes (a NUL byte in them ends the text early)
#include <sys/mman.h>
#include <unistd.h>

#include <sanitizer/common_interface_defs.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host_library.h"

namespace {

constexpr int kMaxCallsPerInput = 48;
constexpr int kMaxRecords = 9;

// What each function may answer with an INT result, in registration order.
struct FunctionRange {
    const char* name;
    std::int32_t lowest;
    std::int32_t highest;
    bool zero = true;  // whether 0 lies in the range
};
constexpr FunctionRange kFunctions[] = {
    {"initSDL", 0, 2},
    {"renderFrame", -1, 0},
    {"pollEvent", -1, 6},
    {"getLastKey", INT32_MIN, INT32_MAX},
    {"getMousePos", INT32_MIN, INT32_MAX},
    {"clearRenderer", -1, 0},
    {"setPixel", -1, 0},
    {"drawLine", -1, 0},
    {"drawRect", -1, 0},
    {"drawRectOutline", -1, 0},
    {"drawCircle", -1, 0},
    {"getWindowSize", -1, INT32_MAX, false},
    {"delay", -1, 0},
    {"cleanup", 0, 0},
};
constexpr int kFunctionCount = static_cast<int>(std::size(kFunctions));

// The lines that a call may write to standard output; those that end in a blank go on
// with SDL's error text.
constexpr std::string_view kDisplayLinePrefixes[] = {
    "Cannot poll event, please run !drelm:initSDL first",
    "Cannot get key, please run !drelm:initSDL first",
    "Cannot get mouse position, please run !drelm:initSDL first",
    "Cannot get window size, please run !drelm:initSDL first",
    "Cannot clear renderer, please run !drelm:initSDL first",
    "Cannot render frame, please run !drelm:initSDL first",
    "Cannot set pixel, please run !drelm:initSDL first",
    "Cannot draw line, please run !drelm:initSDL first",
    "Cannot draw rectangle, please run !drelm:initSDL first",
    "Cannot draw rectangle outline, please run !drelm:initSDL first",
    "Cannot draw circle, please run !drelm:initSDL first",
    "Invalid window dimensions",
    "SDL could not initialize! SDL Error: ",
    "Window could not be created! SDL Error: ",
};

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    std::uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= std::uint32_t{u8()} << (8 * i);
        }
        return v;
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::string text() {
        const std::size_t length = u8() % 32;
        std::string s;
        for (std::size_t i = 0; i < length; ++i) {
            s.push_back(static_cast<char>(u8()));
        }
        return s.substr(0, s.find('\0'));
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Standard output and standard error, diverted into two memory files for one call.
class Streams {
public:
    Streams() {
        std::fflush(nullptr);
        for (int i = 0; i < 2; ++i) {
            saved_[i] = dup(i + 1);
            files_[i] = memfd_create(i == 0 ? "stdout" : "stderr", 0);
            if (saved_[i] < 0 || files_[i] < 0) {
                std::perror("host_boundary_fuzz: streams");
                std::abort();
            }
        }
        // Sanitizer reports must still reach the terminal while a call is diverted.
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(saved_[1])));
    }

    void divert() {
        for (int i = 0; i < 2; ++i) {
            ftruncate(files_[i], 0);
            lseek(files_[i], 0, SEEK_SET);
            dup2(files_[i], i + 1);
        }
    }

    // Restores both streams and returns what each received.
    void restore(std::string& out, std::string& err) {
        std::fflush(nullptr);
        for (int i = 0; i < 2; ++i) {
            dup2(saved_[i], i + 1);
        }
        out = contents(files_[0]);
        err = contents(files_[1]);
    }

    int terminal() const { return saved_[1]; }

private:
    static std::string contents(int fd) {
        std::string text;
        char buffer[4096];
        off_t offset = 0;
        ssize_t n;
        while ((n = pread(fd, buffer, sizeof buffer, offset)) > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
            offset += n;
        }
        return text;
    }

    int saved_[2] = {-1, -1};
    int files_[2] = {-1, -1};
};

struct Fixture {
    HostLibrary library{DRELM_LIBRARY_PATH};
    TarvelScriptFunction functions[kFunctionCount] = {};
    Streams streams;
};

Fixture* fixture = nullptr;

[[noreturn]] void fail(const std::string& what) {
    const std::string line = "host_boundary_fuzz: " + what + "\n";
    write(fixture->streams.terminal(), line.data(), line.size());
    std::abort();
}

std::string quoted(const std::string& text) {
    std::string q = "\"";
    for (const char c : text) {
        if (c == '\n') {
            q += "\\n";
        } else {
            q += c;
        }
    }
    return q + "\"";
}

bool is_display_line(std::string_view line) {
    for (const std::string_view prefix : kDisplayLinePrefixes) {
        const bool whole = prefix.back() != ' ';
        if (whole ? line == prefix : line.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

// The records of one call, handed over in a heap block of exactly their number (empty
// blocks included), so that AddressSanitizer sees any read past them.
struct Arguments {
    std::vector<TarvelValue> records;
    std::deque<std::string> texts;  // the text of the string records, owned by the "host"
    bool null_vector = false;
    int count = 0;
    std::unique_ptr<TarvelValue[]> block;

    TarvelValue* vector() {
        if (null_vector) {
            return nullptr;
        }
        block.reset(new TarvelValue[records.size()]);
        std::copy(records.begin(), records.end(), block.get());
        return block.get();
    }
};

std::int32_t read_kind(Reader& in) {
    switch (in.u8() % 4) {
        case 0:
            return TARVEL_INT;
        case 1:
            return TARVEL_STRING;
        case 2:
            return 2;
        default:
            return in.i32();
    }
}

TarvelValue read_record(Reader& in, std::deque<std::string>& texts) {
    TarvelValue record;
    std::memset(&record, 0xA5, sizeof record);  // the reserved bytes carry junk
    record.type = static_cast<TarvelValueType>(read_kind(in));
    if (record.type == TARVEL_STRING) {
        // The host hands over text only as a pointer to NUL-terminated characters.
        texts.push_back(in.text());
        record.data.string_val = texts.back().c_str();
        return record;
    }
    // An integer's unused payload half, like any other kind's payload, is junk.
    const std::uint32_t low = in.u32();
    const std::uint32_t high = in.u32();
    std::memcpy(&record.data, &low, 4);
    std::memcpy(reinterpret_cast<unsigned char*>(&record.data) + 4, &high, 4);
    return record;
}

Arguments read_arguments(Reader& in) {
    Arguments args;
    const std::uint8_t shape = in.u8();
    switch (shape % 4) {
        case 0:
            args.null_vector = true;
            return args;
        case 1:
            return args;
        case 2:
            args.null_vector = (shape & 4) != 0;
            args.count = in.i32() | INT32_MIN;
            return args;
        default:
            break;
    }
    args.count = (shape / 4) % (kMaxRecords + 1);
    args.null_vector = args.count == 0;
    for (int i = 0; i < args.count; ++i) {
        args.records.push_back(read_record(in, args.texts));
    }
    return args;
}

bool is_int(const Arguments& args, int index) {
    return args.count > index && args.records[static_cast<std::size_t>(index)].type == TARVEL_INT;
}

// Keeps the calls that would be slow by design short: windows of at most 128 by 128
// pixels, sleeps of at most 2 ms. Values of 0 and below stay as they are.
void bound_costly_values(int function, Arguments& args) {
    auto bound = [&](int index, std::int32_t highest) {
        if (is_int(args, index)) {
            std::int32_t& v = args.records[static_cast<std::size_t>(index)].data.int_val;
            if (v > 0) {
                v = 1 + (v - 1) % highest;
            }
        }
    };
    if (std::string_view(kFunctions[function].name) == "initSDL") {
        bound(1, 128);
        bound(2, 128);
    } else if (std::string_view(kFunctions[function].name) == "delay") {
        bound(0, 2);
    }
}

std::string describe_call(int function, const Arguments& args) {
    std::string text = std::string(kFunctions[function].name) + "(count " + std::to_string(args.count) +
                       (args.null_vector ? ", null vector" : "") + ":";
    for (const TarvelValue& r : args.records) {
        text += " " + describe(r);
    }
    return text + ")";
}

void call_script_function(int function, Reader& in) {
    Arguments args = read_arguments(in);
    bound_costly_values(function, args);
    std::string out;
    std::string err;
    fixture->streams.divert();
    const TarvelValue result = fixture->functions[function](args.vector(), args.count);
    fixture->streams.restore(out, err);

    const std::string call = describe_call(function, args) + " gave " + describe(result) + ", stdout " +
                             quoted(out) + ", stderr " + quoted(err);
    if (result.type == TARVEL_FAILURE && result.data.int_val == 0) {
        const bool one_error_line = err.starts_with("Error: ") && err.find('\n') == err.size() - 1;
        if (!one_error_line || !out.empty()) {
            fail("a failure result comes with exactly one \"Error: \" line on stderr only: " + call);
        }
        return;
    }
    if (result.type != TARVEL_INT) {
        fail("neither an INT result nor the failure result: " + call);
    }
    const FunctionRange& range = kFunctions[function];
    if (result.data.int_val < range.lowest || result.data.int_val > range.highest ||
        (result.data.int_val == 0 && !range.zero)) {
        fail("INT result out of the function's range: " + call);
    }
    if (!err.empty()) {
        fail("an INT result with output on stderr: " + call);
    }
    if (!out.empty() && (out.back() != '\n' || out.find('\n') != out.size() - 1 ||
                         !is_display_line(std::string_view(out).substr(0, out.size() - 1)))) {
        fail("stdout holds something other than one display line: " + call);
    }
}

void look_up(Reader& in) {
    const std::string name = in.text();
    void* found = fixture->library.get_function(name.c_str());
    void* expected = nullptr;
    for (int i = 0; i < kFunctionCount; ++i) {
        if (name == kFunctions[i].name) {
            expected = reinterpret_cast<void*>(fixture->functions[i]);
        }
    }
    if (found != expected) {
        fail("lookup of " + quoted(name) + " gave the wrong pointer");
    }
}

void check_listing() {
    const std::vector<std::string> names = fixture->library.names();
    bool same = names.size() == static_cast<std::size_t>(kFunctionCount);
    for (std::size_t i = 0; same && i < names.size(); ++i) {
        same = names[i] == kFunctions[i].name;
    }
    if (!same) {
        fail("the listing changed");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
    // The library stays loaded for the whole run: libFuzzer keeps pointers into the
    // coverage counters of every instrumented module it has seen.
    fixture = new Fixture;
    fixture->library.init();
    for (int i = 0; i < kFunctionCount; ++i) {
        fixture->functions[i] = fixture->library.function(kFunctions[i].name);
        if (fixture->functions[i] == nullptr) {
            fail(std::string("no function ") + kFunctions[i].name);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    for (int calls = 0; calls < kMaxCallsPerInput && !in.done(); ++calls) {
        const int selector = in.u8() % 16;
        if (selector < kFunctionCount) {
            call_script_function(selector, in);
        } else if (selector == 14) {
            look_up(in);
        } else {
            check_listing();
        }
    }
    // Every input starts from a closed display, as the library is after loading.
    Reader none(nullptr, 0);
    call_script_function(kFunctionCount - 1, none);
    return 0;
}
