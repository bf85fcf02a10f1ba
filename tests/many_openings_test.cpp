// A host that opens and closes the display again and again in one life of the library, on
// the video driver this executable is built for (DRELM_TEST_VIDEO_DRIVER; its tests are in
// the suite DRELM_TEST_SUITE). The openings run in a child process, which takes what it
// holds (HeldMemory) and its open descriptors after a warm-up, after each stretch of
// openings and at the end. What the process holds between openings is what they leave
// behind; another child makes the same openings with SDL's calls alone, for what SDL
// leaves. A fault that leaves something behind at every opening raises every stretch,
// where a step at one opening, as some runs show, raises one; so the growth bounded is that
// of the median stretch.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>

#include "child_process.h"
#include "open_descriptors.h"
#include "support.h"

namespace {

constexpr const char* kDriver = DRELM_TEST_VIDEO_DRIVER;

// The first openings load the GL stack and fill the allocator's caches; growth is
// measured over the openings after them. Reloading Mesa's EGL stack at each opening grew
// the process by 6 to 21 KiB an opening, and aborted it after about a thousand.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kWarmUpOpenings = 20;
constexpr int kStretchOpenings = 14;
constexpr int kStretches = 6;
#else
// Mesa 26 leaves more at each of the first few hundred openings, less and less, where the
// fault left the same at every one.
constexpr int kWarmUpOpenings = 250;
constexpr int kStretchOpenings = 50;
constexpr int kStretches = 3;
#endif

// Under emulation an opening takes seconds (about 3 on X11 for Debian 13 arm64 under qemu,
// run with a time factor of 60), and the 800 openings of the X11 test alone would take
// some 40 minutes: a machine that needs a time factor makes as many times fewer openings,
// down to 40 before the stretches and 20 in each. The growth bounds are per opening and
// so follow the stretch; 20 openings still take in a step of Wayland's mappings (see
// below) and catch the fault in each bound that 50 catch it in.
int openings(int count, int fewest) {
    return std::max(std::min(count, fewest), count / test_time_factor());
}
int warm_ups() {
    return openings(kWarmUpOpenings, 40);
}
int stretch_length() {
    return openings(kStretchOpenings, 20);
}
constexpr auto kDeadline = std::chrono::seconds(280);

#if !defined(__SANITIZE_ADDRESS__)
// What the library's openings may leave behind, per opening, on the median stretch, in the
// heap in use and in the mappings, beyond, under X11, what SDL alone leaves with the same
// calls (SDL_Init, SDL_CreateWindowAndRenderer, clear, present, poll, destroy, SDL_Quit) in
// the same kind of child. Measured after 250 openings, in KiB an opening:
// - Reloading Mesa's EGL stack at every opening, the fault this guards against, left 11 in
//   the heap on Debian 12 (offscreen and Wayland), and 15 (offscreen) or 10,000 (Wayland)
//   in mappings.
// - Holding the libraries, offscreen leaves nothing, and Wayland 1.3 (Debian 12) to 2.7
//   (Debian 13, testing and unstable) in the heap.
// - Under X11, Debian 13's GLX (Mesa 25 through libglvnd) keeps some 114 in the heap and
//   as much in mappings, for SDL alone as for the library, which can do no better while it
//   keeps those calls. Elsewhere a baseline would hide the fault, which SDL alone shows.
// - Under Wayland, with the compositor behind on cores that other work takes, the end of
//   the allocator's heap rose and fell by 500 to 3,300 KiB over a stretch on Debian 12
//   while the bytes in use grew by 1.4 an opening, as they do alone: the mappings leave that
//   heap out (see HeldMemory), which the first bound counts. Counted in, it took the
//   mappings of a stretch to 2,304 KiB against the bound of 2,000.
// - The mappings' bound is the looser one: it catches the fault's 10,000 under Wayland,
//   and the heap's bound catches it offscreen.
constexpr long kMaxHeapGrowthKibPerOpening = 5;
constexpr long kMaxMappedGrowthKibPerOpening = 40;
#endif

// One opening as a script makes it; false, after a line on standard output, when a call
// did not give what it gives on a display that works.
bool open_draw_close(const HostLibrary& lib, int opening) {
    struct Step {
        const char* name;
        std::vector<TarvelValue> args;
        bool any_result;
    };
    const Step steps[] = {
        {"initSDL", {host_string("c"), host_int(64), host_int(48)}, false},
        {"clearRenderer", {}, false},
        {"renderFrame", {}, false},
        {"pollEvent", {}, true},
        {"cleanup", {}, false},
    };
    for (const Step& step : steps) {
        std::vector<TarvelValue> args = step.args;
        const TarvelValue result = lib.call(step.name, args);
        if (result.type != TARVEL_INT || (!step.any_result && result.data.int_val != 0)) {
            std::printf("opening %d: %s gave %s\n", opening, step.name, describe(result).c_str());
            return false;
        }
    }
    return true;
}

#if !defined(__SANITIZE_ADDRESS__)
// The same opening made with SDL's calls alone.
bool sdl_open_draw_close(int opening) {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    if (!SDL_Init(SDL_INIT_VIDEO) ||
        !SDL_CreateWindowAndRenderer("c", 64, 48, SDL_WINDOW_OPENGL, &window, &renderer)) {
        std::printf("opening %d: %s\n", opening, SDL_GetError());
        SDL_Quit();
        return false;
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return true;
}
#endif

// The child's report, one line: "descriptors N N", the descriptors after the warm-up and
// at the end, then "heap", "mapped" and "resident", each followed by that size in KiB after
// the warm-up and after each stretch.
void report_openings(const std::function<bool(int)>& open_once) {
    int opening = 0;
    auto open_times = [&](int count) {
        for (int i = 0; i < count; ++i) {
            if (!open_once(++opening)) {
                return false;
            }
        }
        return true;
    };
    if (!open_times(warm_ups())) {
        return;
    }
    const int descriptors_after_warm_up = open_descriptors();
    std::string heap = " heap";
    std::string mapped = " mapped";
    std::string resident = " resident";
    auto take_sizes = [&] {
        const HeldMemory held = held_memory();
        heap += " " + std::to_string(held.heap_kib);
        mapped += " " + std::to_string(held.mapped_kib);
        resident += " " + std::to_string(status_kib("VmRSS"));
    };
    take_sizes();
    for (int stretch = 0; stretch < kStretches; ++stretch) {
        if (!open_times(stretch_length())) {
            return;
        }
        take_sizes();
    }
    std::printf("descriptors %d %d%s%s%s\n", descriptors_after_warm_up, open_descriptors(), heap.c_str(),
                mapped.c_str(), resident.c_str());
}

void run_openings() {
    HostLibrary lib(library_path());
    lib.init();
    report_openings([&](int opening) { return open_draw_close(lib, opening); });
}

#if !defined(__SANITIZE_ADDRESS__)
void run_sdl_openings() {
    report_openings(sdl_open_draw_close);
}
#endif

using Sizes = long[kStretches + 1];

struct Openings {
    int descriptors[2] = {};
    Sizes heap = {};
    Sizes mapped = {};
    Sizes resident = {};
};

// Reads a child's report, with a failure when it is not whole.
Openings read_report(const std::string& text) {
    std::istringstream report(text);
    Openings openings;
    std::string word;
    report >> word >> openings.descriptors[0] >> openings.descriptors[1];
    EXPECT_EQ(word, "descriptors") << text;
    for (auto [name, sizes] : {std::pair{"heap", &openings.heap}, std::pair{"mapped", &openings.mapped},
                               std::pair{"resident", &openings.resident}}) {
        report >> word;
        EXPECT_EQ(word, name) << text;
        for (long& kib : *sizes) {
            report >> kib;
        }
    }
    EXPECT_TRUE(report) << text;
    return openings;
}

#if !defined(__SANITIZE_ADDRESS__)
long median_stretch_growth(const Sizes& sizes) {
    long growth[kStretches];
    for (int i = 0; i < kStretches; ++i) {
        growth[i] = sizes[i + 1] - sizes[i];
    }
    std::nth_element(growth, growth + kStretches / 2, growth + kStretches);
    return growth[kStretches / 2];
}
#endif

TEST(DRELM_TEST_SUITE, HoldWithoutGrowth) {
    setenv("SDL_VIDEO_DRIVER", kDriver, 1);
    if (std::string(kDriver) == "x11") {
        ASSERT_FALSE(use_test_display().empty());
    } else if (std::string(kDriver) == "wayland") {
        ASSERT_FALSE(use_test_compositor().empty());
    }
    const ChildOutcome child = run_in_child(run_openings, scaled(kDeadline));
    ASSERT_EQ(child.ending, "exited 0") << child.report;
    const Openings openings = read_report(child.report);
    ASSERT_FALSE(::testing::Test::HasFailure());
    std::printf("after %d openings and after each %d more, in KiB: %s", warm_ups(), stretch_length(),
                child.report.c_str());
    EXPECT_GE(openings.descriptors[0], 0);
    EXPECT_EQ(openings.descriptors[1], openings.descriptors[0]);
#if !defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer freed memory waits in a quarantine, so the sizes say nothing.
    Openings sdl_openings;
    if (std::string(kDriver) == "x11") {
        const ChildOutcome sdl_child = run_in_child(run_sdl_openings, scaled(kDeadline));
        ASSERT_EQ(sdl_child.ending, "exited 0") << sdl_child.report;
        sdl_openings = read_report(sdl_child.report);
        ASSERT_FALSE(::testing::Test::HasFailure());
        std::printf("SDL alone, the same: %s", sdl_child.report.c_str());
    }
    EXPECT_LT(median_stretch_growth(openings.heap),
              std::max(0L, median_stretch_growth(sdl_openings.heap)) + kMaxHeapGrowthKibPerOpening * stretch_length())
        << child.report;
    EXPECT_LT(median_stretch_growth(openings.mapped), std::max(0L, median_stretch_growth(sdl_openings.mapped)) +
                                                          kMaxMappedGrowthKibPerOpening * stretch_length())
        << child.report;
#endif
}

// Lives of the library whose script leaves the display open, in a host that links no SDL
// (lives_left_open): the host's unloading closes it, connections and all.
TEST(DRELM_TEST_SUITE, UnloadingClosesADisplayLeftOpen) {
    setenv("SDL_VIDEO_DRIVER", kDriver, 1);
    if (std::string(kDriver) == "x11") {
        ASSERT_FALSE(use_test_display().empty());
    } else if (std::string(kDriver) == "wayland") {
        ASSERT_FALSE(use_test_compositor().empty());
    }
    const ChildOutcome child =
        run_program({DRELM_LIVES_LEFT_OPEN_PATH, library_path(), "30"}, scaled(kDeadline));
    ASSERT_EQ(child.ending, "exited 0") << child.report;
    std::istringstream report(child.report);
    std::string word;
    int descriptors[2] = {-1, -1};
    report >> word >> descriptors[0] >> descriptors[1];
    ASSERT_EQ(word, "descriptors") << child.report;
    EXPECT_GE(descriptors[0], 0);
    EXPECT_EQ(descriptors[1], descriptors[0]) << child.report;
}

}  // namespace
