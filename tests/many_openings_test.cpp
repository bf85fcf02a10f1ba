// A host that opens and closes the display again and again in one life of the library, on
// the video driver this executable is built for (DRELM_TEST_VIDEO_DRIVER; its tests are in
// the suite DRELM_TEST_SUITE). The openings run in a child process, which reads its
// resident size and its open descriptors from /proc after a warm-up and again at the end.
// The resident size between openings is what they leave behind; the peak adds whatever
// one opening takes for a moment, which depends on how llvmpipe's threads are scheduled
// on the cores that other tests share.
#include <dirent.h>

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
constexpr int kMeasuredOpenings = 80;
#else
constexpr int kWarmUpOpenings = 100;
constexpr int kMeasuredOpenings = 300;
#endif
constexpr long kMaxGrowthKibPerOpening = 2;
constexpr auto kDeadline = std::chrono::seconds(280);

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

// The child's report: "resident KIB KIB peak KIB KIB descriptors N N", each pair from after
// the warm-up and from the end.
void run_openings() {
    HostLibrary lib(library_path());
    lib.init();
    long resident_after_warm_up = 0;
    long peak_after_warm_up = 0;
    int descriptors_after_warm_up = 0;
    for (int opening = 1; opening <= kWarmUpOpenings + kMeasuredOpenings; ++opening) {
        if (!open_draw_close(lib, opening)) {
            return;
        }
        if (opening == kWarmUpOpenings) {
            resident_after_warm_up = status_kib("VmRSS");
            peak_after_warm_up = status_kib("VmHWM");
            descriptors_after_warm_up = open_descriptors();
        }
    }
    std::printf("resident %ld %ld peak %ld %ld descriptors %d %d\n", resident_after_warm_up, status_kib("VmRSS"),
                peak_after_warm_up, status_kib("VmHWM"), descriptors_after_warm_up, open_descriptors());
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
    std::string words[3];
    long resident[2] = {};
    long peak[2] = {};
    int descriptors[2] = {};
    report >> words[0] >> resident[0] >> resident[1] >> words[1] >> peak[0] >> peak[1] >> words[2] >> descriptors[0] >>
        descriptors[1];
    ASSERT_EQ(words[0] + " " + words[1] + " " + words[2], "resident peak descriptors") << child.report;
    std::printf("after %d openings and %d more: resident %ld and %ld KiB, peak %ld and %ld KiB\n", kWarmUpOpenings,
                kMeasuredOpenings, resident[0], resident[1], peak[0], peak[1]);
    EXPECT_GE(descriptors[0], 0);
    EXPECT_EQ(descriptors[1], descriptors[0]);
#if !defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer freed memory waits in a quarantine, so the size says nothing.
    EXPECT_LT(resident[1] - resident[0], kMaxGrowthKibPerOpening * kMeasuredOpenings);
#endif
}

}  // namespace
