/*
 * Gives tests a loaded library, a display server to run it on, and ways to observe what it did. A
 * test first picks a server with one of the use_test functions, which set the environment, and
 * LibraryTest then sets the video driver and loads the library. Each call runs under a
 * CapturedOutput, which swaps descriptors 1 and 2 for temporary files and keeps only the lines
 * that drelm itself writes. Frames, the draw colour and the window are read straight from SDL,
 * which works because the test and the library share one process, and memory figures come from
 * malloc and /proc/self.
 */
#include "support.h"

#include <fnmatch.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace {

// fnmatch patterns: '*' stands for any text, such as SDL's error or a count.
constexpr const char* drelm_line_forms[] = {
    "Cannot *, please run !drelm:initSDL first",
    "Invalid window dimensions",
    "SDL could not initialize! SDL Error: *",
    "Window could not be created! SDL Error: *",
    "Display lost! *",
    "Window too large! *",
    "Error: Expected at least * arguments, got *",
    "Error: Argument * must be of type TARVEL_*",
    "drelm-demo: *",
    "usage: drelm-demo *",
};

bool is_drelm_line(const std::string& line) {
    // With no flags, fnmatch must match the whole line and '*' also matches slashes and empty
    // text. "Invalid window dimensions" thus matches only itself, and any text before or after it
    // on the line makes it foreign.
    return std::any_of(std::begin(drelm_line_forms), std::end(drelm_line_forms),
                       [&](const char* form) { return fnmatch(form, line.c_str(), 0) == 0; });
}

}  // namespace

// Drops what drivers and system libraries print, so that tests can compare the rest exactly. A
// message of the library's that fits no form above is dropped as well, so a new message needs its
// form there.
std::string drelm_lines(const std::string& captured) {
    std::string lines;
    std::istringstream stream(captured);
    for (std::string line; std::getline(stream, line);) {
        if (is_drelm_line(line)) {
            // The last line keeps its lack of a newline, which is a fault of its own.
            lines += stream.eof() ? line : line + '\n';
        }
    }
    return lines;
}

// Works on descriptors rather than on stdio streams, so output written by any library in the
// process is caught too. The flushes come first, or text buffered before the capture would land in
// it.
CapturedOutput::CapturedOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd = 1; fd <= 2; ++fd) {
        files_[fd - 1] = std::tmpfile();
        saved_[fd - 1] = dup(fd);
        dup2(fileno(files_[fd - 1]), fd);
    }
}

CapturedOutput::~CapturedOutput() {
    finish();
}

// Runs its body once, whether out(), err() or the destructor comes first, and ends the capture of
// both streams together. Anything printed after the first out() or err() goes to the real output.
void CapturedOutput::finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    // Must come before the dup2 calls: text still buffered belongs in the temporary files, not on
    // the restored output.
    std::fflush(stdout);
    std::fflush(stderr);
    for (int i = 0; i < 2; ++i) {
        dup2(saved_[i], i + 1);
        close(saved_[i]);
        // The duplicated descriptor shares its file offset with the file, so after the writes it
        // stands at the end and reading would give nothing.
        std::rewind(files_[i]);
        std::string captured;
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, files_[i])) > 0) {
            captured.append(buffer, n);
        }
        std::fclose(files_[i]);
        text_[i] = drelm_lines(captured);
    }
}

const std::string& CapturedOutput::out() {
    finish();
    return text_[0];
}

const std::string& CapturedOutput::err() {
    finish();
    return text_[1];
}

bool operator==(const TarvelValue& a, const TarvelValue& b) {
    return a.type == b.type && a.data.int_val == b.data.int_val;
}

void PrintTo(const TarvelValue& value, std::ostream* os) {
    *os << describe(value);
}

TarvelValue failure_value() {
    // Starts from an empty value because operator== compares int_val as well as the type; leftover
    // bytes would make two failures differ.
    TarvelValue value{};
    value.type = TARVEL_FAILURE;
    return value;
}

namespace {

constexpr int kLargestTimeFactor = 999999;

// Unset or empty means 1; anything else must be a plain decimal number or the run stops with an
// exception, so that a mistyped factor is not taken for 1.
int read_time_factor() {
    const char* text = std::getenv("DRELM_TEST_TIME_FACTOR");
    if (text == nullptr || *text == '\0') {
        return 1;
    }
    const char* end = text + std::strlen(text);
    int factor = 0;
    const std::from_chars_result read = std::from_chars(text, end, factor);
    // "2x" leaves read.ptr short of the end, "99999999999" sets read.ec, "-3" is below 1, and "05"
    // is refused for its leading zero.
    if (read.ec != std::errc() || read.ptr != end || factor < 1 || factor > kLargestTimeFactor || *text == '0') {
        throw std::invalid_argument("DRELM_TEST_TIME_FACTOR must be a whole number from 1 to " +
                                    std::to_string(kLargestTimeFactor) + ", not '" + text + "'");
    }
    return factor;
}

}  // namespace

int test_time_factor() {
    // Read once, so a later change of the variable has no effect. If reading throws, the static
    // stays unset and the next call reads again.
    static const int factor = read_time_factor();
    return factor;
}

std::string library_path() {
    return DRELM_LIBRARY_PATH;
}

// The loader recognises a file it has already loaded, so opening the same path twice would share
// one set of globals; a copied file gets its own. The process id keeps tests running in parallel
// from overwriting each other's copy. Unlike the library in LibraryTest, the copy is returned
// without init() having been called here.
std::unique_ptr<HostLibrary> load_second_copy() {
    const std::string path = ::testing::TempDir() + "libdrelm-second-" + std::to_string(getpid()) + ".so";
    std::filesystem::copy_file(library_path(), path, std::filesystem::copy_options::overwrite_existing);
    auto copy = std::make_unique<HostLibrary>(path);
    // Linux keeps a mapped file's contents after its name is removed, so nothing is left behind in
    // the temporary directory.
    std::filesystem::remove(path);
    return copy;
}

// Call it before SDL starts its video driver, which reads DISPLAY then. ADD_FAILURE does not end
// the test, so a caller must check for "" itself.
std::string use_test_display() {
    const char* state = std::getenv("DRELM_XVFB_STATE");
    std::string display;
    if (state != nullptr) {
        std::ifstream(std::string(state) + "/display") >> display;
    }
    if (display.empty()) {
        ADD_FAILURE() << "no test X server: run this test through CTest, which starts one";
        return display;
    }
    setenv("DISPLAY", display.c_str(), 1);
    return display;
}

namespace {

// Gives "" both when the command cannot be started and when it prints nothing; its exit status is
// not looked at.
std::string command_output(const char* command) {
    std::string out;
    if (std::FILE* pipe = popen(command, "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            out += buffer;
        }
        pclose(pipe);
    }
    return out;
}

// The N of a package version that ends in ~bpoRELEASE+N, or 0 for any other version.
int backport_revision(const std::string& version) {
    const std::size_t bpo = version.rfind("~bpo");
    const std::size_t plus = version.rfind('+');
    // The last '+' has to follow the marker: "3.2.10+ds-1~bpo12+3" gives 3, while in
    // "3.2.10+ds-1~bpo12" the only '+' comes before it and the answer is 0.
    if (bpo == std::string::npos || plus == std::string::npos || plus < bpo) {
        return 0;
    }
    const std::string digits = version.substr(plus + 1);
    // At most six digits, so that std::stoi cannot overflow and throw.
    if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    return std::stoi(digits);
}

}  // namespace

// Gives "" when the running SDL has the fix, otherwise a sentence that names the version, the
// package and the fault. With a fixed revision of 3, a package ending in ~bpo12+4 passes and one
// ending in ~bpo12+2 does not. When dpkg-query finds no package, the revision counts as 0.
std::string sdl_lacking_fix(int fixed_backport_revision, const std::string& fault) {
    const int version = SDL_GetVersion();
    if (version >= SDL_VERSIONNUM(3, 4, 0)) {
        return "";
    }
    // The single quotes keep the shell from expanding ${Version}, which is dpkg-query's own field.
    // The format has no newline, so the output can go into the message as it is.
    const std::string package = command_output("dpkg-query -W -f='${Version}' libsdl3-0 2>/dev/null");
    if (backport_revision(package) >= fixed_backport_revision) {
        return "";
    }
    return "SDL " + std::to_string(SDL_VERSIONNUM_MAJOR(version)) + "." + std::to_string(SDL_VERSIONNUM_MINOR(version)) +
           "." + std::to_string(SDL_VERSIONNUM_MICRO(version)) + " (package libsdl3-0 " +
           (package.empty() ? std::string("not installed") : package) + ") " + fault +
           "; SDL 3.4 and the backport of scripts/setup from ~bpo12+" + std::to_string(fixed_backport_revision) +
           " have a fix";
}

// Reads the socket name and the first word of each listed file from the fixture's state directory,
// and gives the words in the order of `files`. The environment is changed only once everything has
// been found; otherwise the test fails and the result is nullopt.
std::optional<std::vector<std::string>> use_wayland_fixture(const char* state_variable, const char* compositor,
                                                            std::initializer_list<const char*> files) {
    const char* state = std::getenv(state_variable);
    std::string socket;
    std::vector<std::string> words;
    if (state != nullptr) {
        std::ifstream(std::string(state) + "/socket") >> socket;
        for (const char* file : files) {
            // A file that is missing or empty leaves its new word empty, which the check below
            // counts as missing.
            std::ifstream(std::string(state) + "/" + file) >> words.emplace_back();
        }
    }
    const auto missing = [](const std::string& word) { return word.empty(); };
    if (socket.empty() || std::any_of(words.begin(), words.end(), missing)) {
        ADD_FAILURE() << "no " << compositor << ": run this test through CTest, which starts one";
        return std::nullopt;
    }
    // A Wayland client looks for the socket named by WAYLAND_DISPLAY inside XDG_RUNTIME_DIR, so
    // both must belong to the same compositor.
    setenv("XDG_RUNTIME_DIR", (std::string(state) + "/runtime").c_str(), 1);
    setenv("WAYLAND_DISPLAY", socket.c_str(), 1);
    // Keeps an X server inherited from the caller's session out of reach of the test.
    unsetenv("DISPLAY");
    return words;
}

// The X display is only returned, for reading the screen and sending input; DISPLAY itself stays
// unset.
std::string use_test_compositor() {
    const auto x_display = use_wayland_fixture("DRELM_WESTON_STATE", "test compositor", {"xvfb/display"});
    return x_display ? x_display->front() : "";
}

bool use_test_sway() {
    const auto ipc = use_wayland_fixture("DRELM_SWAY_STATE", "test sway", {"ipc"});
    if (ipc) {
        setenv("SWAYSOCK", ipc->front().c_str(), 1);
    }
    return ipc.has_value();
}

bool use_test_cage() {
    // With no files asked for, success is an empty vector, so has_value() decides and not the
    // contents.
    return use_wayland_fixture("DRELM_CAGE_STATE", "cage", {}).has_value();
}

LibraryTest::LibraryTest(const char* video_driver) {
    // Set before anything is loaded, since SDL reads the variable when its video part starts.
    setenv("SDL_VIDEO_DRIVER", video_driver, 1);
    lib_ = std::make_unique<HostLibrary>(library_path());
    lib_->init();
}

CallOutcome LibraryTest::call(const char* name, std::vector<TarvelValue> args) {
    CapturedOutput output;
    const TarvelValue result = lib_->call(name, args);
    // The result is taken before out() ends the capture, so all that the call printed is in it.
    return {result, output.out(), output.err()};
}

// The assertions return from this function only; a test that must not go on without a display has
// to check for a fatal failure after the call.
void LibraryTest::open_display(int w, int h, const char* title) {
    const CallOutcome opened = call("initSDL", {host_string(title), host_int(w), host_int(h)});
    ASSERT_EQ(opened.result, host_int(0)) << opened.out;
    ASSERT_EQ(opened.out, "");
    ASSERT_EQ(opened.err, "");
}

std::vector<TarvelValue> ints(std::initializer_list<std::int32_t> values) {
    std::vector<TarvelValue> args;
    for (std::int32_t v : values) {
        args.push_back(host_int(v));
    }
    return args;
}

// GoogleTest allows only letters, digits and underscores in the names of parameterised tests, and
// no duplicates. Labels must therefore differ in more than punctuation: "a-b" and "ab" both become
// "ab".
std::string test_name(const char* label) {
    std::string name;
    for (const char c : std::string(label)) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += c;
        }
    }
    return name;
}

std::string Frame::mask(const std::function<bool(std::uint32_t)>& selected) const {
    std::string text;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            text += selected(at(x, y)) ? '#' : '.';
        }
        text += '\n';
    }
    return text;
}

std::size_t Frame::count(std::uint32_t colour) const {
    std::size_t n = 0;
    for (std::uint32_t p : pixels) {
        n += p == colour;
    }
    return n;
}

std::uint32_t rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    // Red ends up in the highest byte, so rgba(0x12, 0x34, 0x56, 0xFF) is 0x123456FF. This is the
    // layout of SDL_PIXELFORMAT_RGBA8888, so values compare directly with the pixels of
    // read_frame().
    return (std::uint32_t{r} << 24) | (std::uint32_t{g} << 16) | (std::uint32_t{b} << 8) | a;
}

// Gives null when there is no window and also when there are several, as it could not tell which
// is meant. SDL_free releases the list alone; the window stays the library's.
SDL_Window* library_window() {
    int count = 0;
    SDL_Window** windows = SDL_GetWindows(&count);
    SDL_Window* window = windows != nullptr && count == 1 ? windows[0] : nullptr;
    SDL_free(windows);
    return window;
}

SDL_Renderer* library_renderer() {
    SDL_Window* window = library_window();
    return window != nullptr ? SDL_GetRenderer(window) : nullptr;
}

Frame read_frame() {
    Frame frame;
    if (library_window() == nullptr) {
        ADD_FAILURE() << "expected exactly one window";
        return frame;
    }
    SDL_Renderer* renderer = library_renderer();
    SDL_Surface* read = renderer != nullptr ? SDL_RenderReadPixels(renderer, nullptr) : nullptr;
    // The renderer picks the format of what it reads, so the pixels are converted to the one that
    // rgba() builds. A null from an earlier step carries through to the single check below.
    SDL_Surface* surface = read != nullptr ? SDL_ConvertSurface(read, SDL_PIXELFORMAT_RGBA8888) : nullptr;
    SDL_DestroySurface(read);
    if (surface == nullptr) {
        ADD_FAILURE() << "cannot read the frame back: " << SDL_GetError();
        return frame;
    }
    frame.width = surface->w;
    frame.height = surface->h;
    for (int y = 0; y < surface->h; ++y) {
        // Steps by the pitch, which is in bytes and may exceed the width times four; the padding
        // at the end of a row is not copied.
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch);
        frame.pixels.insert(frame.pixels.end(), row, row + surface->w);
    }
    SDL_DestroySurface(surface);
    return frame;
}

std::uint32_t draw_colour() {
    SDL_Renderer* renderer = library_renderer();
    Uint8 r = 0, g = 0, b = 0, a = 0;
    if (renderer == nullptr || !SDL_GetRenderDrawColor(renderer, &r, &g, &b, &a)) {
        ADD_FAILURE() << "cannot read the draw colour: " << SDL_GetError();
    }
    return rgba(r, g, b, a);
}

std::string letters(const Frame& frame, std::initializer_list<Letter> palette) {
    return letter_grid(frame.width, frame.height, [&](int x, int y) {
        // A colour missing from the palette shows as '?', so an unexpected pixel stands out in the
        // text. If two entries share a colour, the later one wins.
        char letter = '?';
        for (const Letter& l : palette) {
            if (frame.at(x, y) == l.colour) {
                letter = l.letter;
            }
        }
        return letter;
    });
}

std::string letter_grid(int w, int h, const std::function<char(int x, int y)>& letter) {
    std::string text;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            text += letter(x, y);
        }
        text += '\n';
    }
    return text;
}

// The edge counts as inside: with radius 5 around 0,0, point 3,4 is in (9 + 16 = 25) and 4,4 is
// out (32 > 25). Comparing squares in whole numbers avoids the rounding of a square root.
bool in_disc(std::int64_t x, std::int64_t y, std::int64_t cx, std::int64_t cy, std::int64_t radius) {
    const auto distance = [](std::int64_t a, std::int64_t b) {
        return static_cast<std::uint64_t>(a > b ? a - b : b - a);
    };
    const std::uint64_t dx = distance(x, cx);
    const std::uint64_t dy = distance(y, cy);
    const auto r = static_cast<std::uint64_t>(radius);
    return dx * dx + dy * dy <= r * r;
}

long status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    // The colon keeps a field from matching a longer name that begins the same way. std::stol then
    // skips the blanks before the number and stops at " kB".
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(prefix, 0) == 0) {
            return std::stol(line.substr(prefix.size()));
        }
    }
    ADD_FAILURE() << "no " << field << " in /proc/self/status";
    return 0;
}

namespace {

// The mappings with some access, but for the allocator's brk heap (see HeldMemory).
long accessible_mappings_kib() {
    std::ifstream maps("/proc/self/maps");
    long kib = 0;
    for (std::string line; std::getline(maps, line);) {
        unsigned long start = 0;
        unsigned long end = 0;
        char access[5] = {};
        const bool brk_heap = line.size() >= 6 && line.compare(line.size() - 6, 6, "[heap]") == 0;
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, access) == 3 &&
            std::strncmp(access, "---", 3) != 0 && !brk_heap) {
            kib += static_cast<long>((end - start) / 1024);
        }
    }
    return kib;
}

}  // namespace

HeldMemory held_memory() {
    const struct mallinfo2 heap = mallinfo2();
    // uordblks is what malloc has handed out from its heaps and hblkhd what it has mapped for
    // large blocks. Those blocks are mappings too, so they appear in both figures, which should
    // not be added together.
    return {static_cast<long>((heap.uordblks + heap.hblkhd) / 1024), accessible_mappings_kib()};
}

bool reset_peak_memory() {
    std::ofstream clear_refs("/proc/self/clear_refs");
    // Writing 5 sets the peak, VmHWM, back to the present resident size, so a later
    // status_kib("VmHWM") gives the peak since this call.
    clear_refs << "5";
    // The stream buffers the write, so a refusal by the kernel shows only once it is closed; the
    // check has to come after.
    clear_refs.close();
    if (!clear_refs) {
        ADD_FAILURE() << "cannot reset VmHWM through /proc/self/clear_refs";
        return false;
    }
    return true;
}
