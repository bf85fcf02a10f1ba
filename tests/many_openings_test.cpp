// A host that opens and closes the display again and again in one life of the library, on
// the video driver this executable is built for (DRELM_TEST_VIDEO_DRIVER; its tests are in
// the suite DRELM_TEST_SUITE). The openings run in a child process, which reads its
// resident size and its open descriptors from /proc after a warm-up, after each stretch of
// openings and at the end. The resident size between openings is what they leave behind.
// On Wayland it stays flat for hundreds of openings and then, once or twice in a run, steps
// up by half a MiB or so, at openings that differ from run to run with the load on the
// cores; a fault that leaves something behind at every opening raises every stretch. So
// the growth bounded is that of the median stretch.
#include <dirent.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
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
#else
constexpr int kWarmUpOpenings = 100;
constexpr int kStretchOpenings = 50;
#endif
constexpr int kStretches = 6;
constexpr auto kDeadline = std::chrono::seconds(280);

// What the openings may leave behind, per opening, on the median stretch. SDL alone, with
// the calls of an opening (SDL_Init, SDL_CreateWindowAndRenderer, clear, present, poll,
// destroy, SDL_Quit) in a loop, grows under Wayland on Debian 13 (SDL 3.2, Mesa 25, weston
// 14) by 3 to 6 KiB an opening over 400 openings, in steps of up to 700 KiB, with or
// without the GL libraries held between openings; the library's openings there grew by
// about 4. Elsewhere neither grows by more than 2.
long max_growth_kib_per_opening() {
    return std::string(kDriver) == "wayland" ? 8 : 2;
}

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

// The child's report: "descriptors N N resident KIB..." with the descriptors after the
// warm-up and at the end, and the resident size after the warm-up and after each stretch.
void run_openings() {
    HostLibrary lib(library_path());
    lib.init();
    int opening = 0;
    auto open_times = [&](int count) {
        for (int i = 0; i < count; ++i) {
            if (!open_draw_close(lib, ++opening)) {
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

TEST(DRELM_TEST_SUITE, HoldWithoutGrowth) {
    setenv("SDL_VIDEO_DRIVER", kDriver, 1);
    if (std::string(kDriver) == "x11") {
        ASSERT_FALSE(use_test_display().empty());
    } else if (std::string(kDriver) == "wayland") {
        ASSERT_FALSE(use_test_compositor().empty());
    }
    const ChildOutcome child = run_in_child(run_openings, scaled(kDeadline));
    ASSERT_EQ(child.ending, "exited 0") << child.report;
    std::istringstream report(child.report);
    std::string words[2];
    int descriptors[2] = {};
    long resident[kStretches + 1] = {};
    report >> words[0] >> descriptors[0] >> descriptors[1] >> words[1];
    for (long& kib : resident) {
        report >> kib;
    }
    ASSERT_EQ(words[0] + " " + words[1], "descriptors resident") << child.report;
    ASSERT_TRUE(report) << child.report;
    std::printf("resident size after %d openings and after each %d more, in KiB:%s\n", kWarmUpOpenings,
                kStretchOpenings, child.report.substr(child.report.find(" resident") + 9).c_str());
    EXPECT_GE(descriptors[0], 0);
    EXPECT_EQ(descriptors[1], descriptors[0]);
#if !defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer freed memory waits in a quarantine, so the size says nothing.
    long growth[kStretches];
    for (int i = 0; i < kStretches; ++i) {
        growth[i] = resident[i + 1] - resident[i];
    }
    std::nth_element(growth, growth + kStretches / 2, growth + kStretches);
    EXPECT_LT(growth[kStretches / 2], max_growth_kib_per_opening() * kStretchOpenings) << child.report;
#endif
}

}  // namespace
