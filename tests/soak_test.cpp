// Many lives of the library in one host process: each cycle loads it, opens the
// display, uses every script function once, closes the display and unloads it again.
// Whatever a cycle leaves behind adds up over the cycles.
#include <cstdio>
#include <string>

#include "support.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr int kWarmUpCycles = 20;
constexpr int kCycles = 200;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

#if !defined(__SANITIZE_ADDRESS__)
// Over the measured 180 cycles on Debian 12 the heap in use stays flat to the KiB and the
// mappings within 1 MiB. A leak of the library's own of 90 KiB a cycle, less than a tenth
// of one 640x480 frame, passes either bound.
constexpr long kMaxHeapGrowthKib = 4 * 1024;
constexpr long kMaxMappedGrowthKib = 16 * 1024;
#endif

// One life of the library. Returns false, after recording the failure, when a call did
// not give what it gives to a script that uses the library correctly.
bool run_one_cycle(int cycle) {
    CapturedOutput output;
    {
        HostLibrary lib(library_path());
        lib.init();
        auto expect = [&](const char* name, std::vector<TarvelValue> args, std::int32_t want) {
            const TarvelValue result = lib.call(name, args);
            EXPECT_EQ(result, host_int(want)) << name << " in cycle " << cycle;
        };
        expect("initSDL", {host_string("drelm soak"), host_int(kWidth), host_int(kHeight)}, 0);
        expect("clearRenderer", {host_int(10), host_int(20), host_int(30)}, 0);
        expect("setPixel", {host_int(5), host_int(5), host_int(255), host_int(0), host_int(0)}, 0);
        expect("drawLine", {host_int(0), host_int(0), host_int(kWidth - 1), host_int(kHeight - 1), host_int(0), host_int(255), host_int(0)}, 0);
        expect("drawRect", {host_int(20), host_int(20), host_int(100), host_int(60), host_int(0), host_int(0), host_int(255)}, 0);
        expect("drawRectOutline", {host_int(10), host_int(10), host_int(200), host_int(100), host_int(255), host_int(255), host_int(0)}, 0);
        expect("drawCircle", {host_int(320), host_int(240), host_int(50), host_int(255), host_int(0), host_int(255)}, 0);
        expect("renderFrame", {}, 0);
        expect("getWindowSize", {host_int(0)}, kWidth);
        expect("getWindowSize", {host_int(1)}, kHeight);
        // The queue holds what the opening posted; a script drains it every frame.
        int events = 0;
        while (lib.call("pollEvent") != host_int(-1) && ++events < 1000) {
        }
        EXPECT_LT(events, 1000) << "the event queue never ran dry in cycle " << cycle;
        EXPECT_EQ(lib.call("getLastKey").type, TARVEL_INT);
        EXPECT_EQ(lib.call("getMousePos", {host_int(0)}).type, TARVEL_INT);
        EXPECT_EQ(lib.call("getMousePos", {host_int(1)}).type, TARVEL_INT);
        expect("delay", {host_int(0)}, 0);
        expect("cleanup", {}, 0);
    }
    EXPECT_EQ(output.out(), "") << "cycle " << cycle;
    EXPECT_EQ(output.err(), "") << "cycle " << cycle;
    return !::testing::Test::HasFailure();
}

TEST(Soak, RepeatedLivesOfTheLibraryLeaveNothingBehind) {
    setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
    // The first cycles load the system's GL stack and fill the allocator's caches;
    // growth is measured from there on.
    for (int cycle = 1; cycle <= kWarmUpCycles; ++cycle) {
        ASSERT_TRUE(run_one_cycle(cycle));
    }
    const HeldMemory before = held_memory();
    const long resident_before = status_kib("VmRSS");
    for (int cycle = kWarmUpCycles + 1; cycle <= kCycles; ++cycle) {
        ASSERT_TRUE(run_one_cycle(cycle));
    }
    const HeldMemory after = held_memory();
    const long resident_after = status_kib("VmRSS");
    std::printf("after %d cycles and after %d, in KiB: heap in use %ld, %ld; mapped %ld, %ld; resident %ld, %ld\n",
                kWarmUpCycles, kCycles, before.heap_kib, after.heap_kib, before.mapped_kib, after.mapped_kib,
                resident_before, resident_after);
    RecordProperty("resident_kib_growth", std::to_string(resident_after - resident_before));
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer freed memory waits in a quarantine of hundreds of MiB, so
    // sizes say nothing; LeakSanitizer looks for lost allocations instead, here while the
    // library is not loaded, and again when the process ends.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#else
    ASSERT_GT(before.heap_kib, 0);
    EXPECT_LT(after.heap_kib - before.heap_kib, kMaxHeapGrowthKib);
    EXPECT_LT(after.mapped_kib - before.mapped_kib, kMaxMappedGrowthKib);
#endif
}

}  // namespace
