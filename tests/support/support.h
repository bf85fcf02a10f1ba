// Shared pieces of the test suite: the library under test loaded through the stand-in
// host, output captured at the file descriptors, and frames read back from the
// library's own renderer.
#pragma once

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host_library.h"

// INSTANTIATE_TEST_SUITE_P for the programs built once for each video driver, whose prefix
// is a macro naming the driver: a macro argument is expanded before gtest pastes it into
// the names.
#define INSTANTIATE_FOR_DRIVER(prefix, ...) INSTANTIATE_TEST_SUITE_P(prefix, __VA_ARGS__)

// The lines of captured text that have the form of one of drelm's messages or of its demo's,
// in order, each with its newline if it had one. Mesa, EGL, SDL and the X libraries write lines
// of their own to the same descriptors on some machines (Mesa warns on a compositor without a
// GPU, for instance); those are left out, so that a test compares exactly what drelm said, on
// each stream apart. Every message is also expected word for word by some test, so a form
// missing here fails that test instead of hiding the message.
std::string drelm_lines(const std::string& captured);

// Captures what drelm writes to file descriptors 1 and 2 while it lives, stdio buffers
// included: its own lines, as drelm_lines picks them.
class CapturedOutput {
public:
    CapturedOutput();
    ~CapturedOutput();
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    // Ends the capture (once) and returns drelm's lines that fd 1 and fd 2 received.
    const std::string& out();
    const std::string& err();

private:
    void finish();
    int saved_[2] = {-1, -1};
    std::FILE* files_[2] = {nullptr, nullptr};
    std::string text_[2];
    bool finished_ = false;
};

struct CallOutcome {
    TarvelValue result;
    std::string out;
    std::string err;
};

bool operator==(const TarvelValue& a, const TarvelValue& b);
void PrintTo(const TarvelValue& value, std::ostream* os);
TarvelValue failure_value();

// The deadlines of the suite guard against hangs and are set for an ordinary machine;
// DRELM_TEST_TIME_FACTOR, a whole number (1 when unset), multiplies every one of them, here
// and in ctest's timeouts, for machines many times slower. A value that is not one throws.
int test_time_factor();

template <class Rep, class Period>
std::chrono::duration<Rep, Period> scaled(std::chrono::duration<Rep, Period> deadline) {
    return deadline * test_time_factor();
}

// A freshly loaded library for each test; gtest_discover_tests runs every test in a
// process of its own, so the library's state starts as it does at load.
class LibraryTest : public ::testing::Test {
protected:
    // The video driver SDL picks for this fixture; the default is offscreen, headless.
    explicit LibraryTest(const char* video_driver = "offscreen");

    HostLibrary& lib() { return *lib_; }
    CallOutcome call(const char* name, std::vector<TarvelValue> args = {});
    // Opens a display of the given size and asserts that it opened silently.
    void open_display(int w = 64, int h = 48, const char* title = "drelm test");

private:
    std::unique_ptr<HostLibrary> lib_;
};

// A frame read back from the library's renderer, before it is presented.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBBAA, row by row

    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // One character a pixel, one line a row: '#' where selected is true, '.' elsewhere.
    std::string mask(const std::function<bool(std::uint32_t)>& selected) const;
    std::size_t count(std::uint32_t rgba) const;
};

// The test process shares the SDL instance that the library loaded, so it sees the
// library's window and renderer: the one window there is, or null unless there is exactly one.
SDL_Window* library_window();
SDL_Renderer* library_renderer();

Frame read_frame();
std::uint32_t rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255);
// The draw colour of the library's renderer, as 0xRRGGBBAA.
std::uint32_t draw_colour();

struct Letter {
    std::uint32_t colour;
    char letter;
};

// One letter a pixel, one line a row; '?' for a colour not in the palette, so that a stray
// or blended pixel shows as well as a missing one.
std::string letters(const Frame& frame, std::initializer_list<Letter> palette);
// The same text for a frame of w x h pixels whose pixel (x, y) has the letter letter(x, y).
std::string letter_grid(int w, int h, const std::function<char(int x, int y)>& letter);

// The integer arguments of a call, in order.
std::vector<TarvelValue> ints(std::initializer_list<std::int32_t> values);
// A test case's label without its spaces and punctuation, as a name for gtest.
std::string test_name(const char* label);

// Exact integer test of the closed disc, on distances taken without sign: each square
// stays below 2^63 for any 32-bit centre and a window pixel, so their sum fits 64 bits.
bool in_disc(std::int64_t x, std::int64_t y, std::int64_t cx, std::int64_t cy, std::int64_t radius);

// A field of /proc/self/status in KiB, such as "VmRSS" or "VmHWM" (the peak resident size).
long status_kib(const char* field);
// What the process holds as it counts it itself, in KiB: the allocator's bytes in use and
// the mappings it can read or write besides the allocator's heap. Unlike the resident
// size, neither counts pages the allocator keeps for later, nor, under an emulator such as
// qemu's user mode, the emulator's own translated code, which grows with every piece of new
// code the process runs (some 5 MiB a life of the library on arm64). Mappings without
// access are left out: they are reserved address space, which malloc takes 64 MiB at a time
// for a new arena. So is the heap that the allocator grows with brk ([heap]), whose bytes in
// use are the first count: its end follows the highest block in use, so that one small
// block left at the top keeps the free memory below it mapped. Under Wayland, with the
// compositor behind on cores that other work took, the heap's end rose and fell by 500 to
// 3,300 KiB over 50 openings, while the bytes in use grew by 70 KiB as they do alone.
struct HeldMemory {
    long heap_kib = 0;
    long mapped_kib = 0;
};
HeldMemory held_memory();

// True in the AddressSanitizer build (gcc's macro or clang's feature test), whose allocator
// and shadow memory make sizes say nothing of what a user's process holds.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif
// Resets the process's peak resident size to its current one.
bool reset_peak_memory();
std::string library_path();
// The library loaded a second time, from a copy under another path, as a second interpreter
// in the process, or the library installed twice, loads it: a copy with globals of its own
// beside the first's, and the process's one SDL. The copy's file is gone once it is loaded.
std::unique_ptr<HostLibrary> load_second_copy();
// The display of the Xvfb that CTest started for the X11 tests (":N"); also sets DISPLAY
// to it. Fails the test when there is none.
std::string use_test_display();
// Points the library's next opening at the Wayland compositor that a CTest fixture started,
// and at no X display. The fixture's state directory, which the environment variable
// names, has the compositor's runtime directory at runtime and the name of its socket in
// the file socket; `files` are more of its files. Gives the first word of each of them, in
// their order, or nothing, with a test failure, when the variable is unset or a file has
// none.
std::optional<std::vector<std::string>> use_wayland_fixture(const char* state_variable, const char* compositor,
                                                            std::initializer_list<const char*> files);
// The Wayland compositor that CTest started for the Wayland tests: sets WAYLAND_DISPLAY and
// XDG_RUNTIME_DIR to it and removes DISPLAY, so that only the tests' input reaches the
// X server under it. Returns that X server's display (":N"); fails the test when there is none.
std::string use_test_compositor();
// The sway that CTest started for the tests of a tiling compositor (DRELM_SWAY_STATE, see
// fixtures/sway.sh): sets WAYLAND_DISPLAY, XDG_RUNTIME_DIR and SWAYSOCK to it and removes
// DISPLAY. False, with a test failure, when there is none.
bool use_test_sway();
// The cage that CTest started for the tests of a compositor that leaves decorations to the
// program (DRELM_CAGE_STATE, see fixtures/cage.sh): sets WAYLAND_DISPLAY and
// XDG_RUNTIME_DIR to it and removes DISPLAY. False, with a test failure, when there is none.
bool use_test_cage();

// Why the SDL loaded has a fault that SDL 3.4 and the SDL 3 backport of scripts/setup from
// ~bpo12+fixed_backport_revision on do not have, or "" when it is one of those: decided by
// the version of the SDL loaded, and for 3.2 by the version of the installed package
// libsdl3-0. fault says what the fault does, for the reason of a skipped test.
std::string sdl_lacking_fix(int fixed_backport_revision, const std::string& fault);
