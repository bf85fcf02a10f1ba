// A host that opens and closes the display again and again in one life of the library, on
// the video driver this executable is built for (DRELM_TEST_VIDEO_DRIVER; its tests are in
// the suite DRELM_TEST_SUITE). The openings run in a child process, which reads its
// resident size and its open descriptors from /proc after a warm-up, after each stretch of
// openings and at the end. The resident size between openings is what they leave behind;
// another child makes the same openings with SDL's calls alone, for what SDL leaves.
// On Wayland it stays flat for hundreds of openings and then, now and then, steps up by
// half a MiB or so, at openings that differ from run to run with the load on the cores; a
// fault that leaves something behind at every opening raises every stretch. So the growth
// bounded is that of the median stretch.
#include <dirent.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>

#include "child_process.h"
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
constexpr auto kDeadline = std::chrono::seconds(280);

#if !defined(__SANITIZE_ADDRESS__)
// What the library's openings may leave behind, per opening, on the median stretch, beyond,
// under X11, what SDL alone leaves with the same calls (SDL_Init, SDL_CreateWindowAndRenderer, clear,
// present, poll, destroy, SDL_Quit) in the same kind of child. SDL alone keeps some
// 115 KiB an opening under X11 on Debian 13 (Mesa 25's GLX through libglvnd), and the
// library can do no better while it keeps those calls. Under Wayland SDL alone grows in
// steps of up to 700 KiB, 3 to 6 KiB an opening over 400 openings there, whose median
// stretch can be flat in one child and not in the other. Elsewhere Mesa 26 (Debian testing
// and unstable) still leaves up to 3 KiB an opening over the first few hundred, falling;
// over 10,000 openings none of the drivers left 0.4 KiB an opening on Debian 12. Reloading
// Mesa's EGL stack at every opening left 15 KiB, which every bound here catches.
long max_growth_kib_per_opening() {
    return std::string(kDriver) == "wayland" ? 8 : 5;
}
#endif

int open_descriptors() {
    DIR* listing = opendir("/proc/self/fd");
    if (listing == nullptr) {
        return -1;
    }
    int count = 0;
    while (readdir(listing) != nullptr) {
        ++count;
    }
    closedir(listing);
    // ".", ".." and the listing's own descriptor.
    return count - 3;
}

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

// The child's report: "descriptors N N resident KIB..." with the descriptors after the
// warm-up and at the end, and the resident size after the warm-up and after each stretch.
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
    if (!open_times(kWarmUpOpenings)) {
        return;
    }
    const int descriptors_after_warm_up = open_descriptors();
    std::string resident = " " + std::to_string(status_kib("VmRSS"));
    for (int stretch = 0; stretch < kStretches; ++stretch) {
        if (!open_times(kStretchOpenings)) {
            return;
        }
        resident += " " + std::to_string(status_kib("VmRSS"));
    }
    std::printf("descriptors %d %d resident%s\n", descriptors_after_warm_up, open_descriptors(), resident.c_str());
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

struct Openings {
    int descriptors[2] = {};
    long resident[kStretches + 1] = {};
};

// Reads a child's report, with a failure when it is not whole.
Openings read_report(const std::string& text) {
    std::istringstream report(text);
    std::string words[2];
    Openings openings;
    report >> words[0] >> openings.descriptors[0] >> openings.descriptors[1] >> words[1];
    for (long& kib : openings.resident) {
        report >> kib;
    }
    EXPECT_EQ(words[0] + " " + words[1], "descriptors resident") << text;
    EXPECT_TRUE(report) << text;
    return openings;
}

#if !defined(__SANITIZE_ADDRESS__)
long median_stretch_growth(const Openings& openings) {
    long growth[kStretches];
    for (int i = 0; i < kStretches; ++i) {
        growth[i] = openings.resident[i + 1] - openings.resident[i];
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
    std::printf("resident size after %d openings and after each %d more, in KiB:%s\n", kWarmUpOpenings,
                kStretchOpenings, child.report.substr(child.report.find(" resident") + 9).c_str());
    EXPECT_GE(openings.descriptors[0], 0);
    EXPECT_EQ(openings.descriptors[1], openings.descriptors[0]);
#if !defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer freed memory waits in a quarantine, so the size says nothing.
    // Only under X11 does SDL alone keep more than the bound allows (see above); elsewhere
    // it keeps some 15 KiB an opening on Debian 12, where the library, holding the libraries,
    // keeps nothing, so a baseline there would hide the fault the library cures.
    long sdl_growth = 0;
    if (std::string(kDriver) == "x11") {
        const ChildOutcome sdl_child = run_in_child(run_sdl_openings, scaled(kDeadline));
        ASSERT_EQ(sdl_child.ending, "exited 0") << sdl_child.report;
        const Openings sdl_openings = read_report(sdl_child.report);
        ASSERT_FALSE(::testing::Test::HasFailure());
        std::printf("SDL alone, the same:%s\n", sdl_child.report.substr(sdl_child.report.find(" resident") + 9).c_str());
        sdl_growth = std::max(0L, median_stretch_growth(sdl_openings));
    }
    EXPECT_LT(median_stretch_growth(openings), sdl_growth + max_growth_kib_per_opening() * kStretchOpenings)
        << child.report;
#endif
}

}  // namespace
