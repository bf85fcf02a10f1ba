// Many lives of the library in one host process: each cycle loads it, opens the
// display, uses every script function once, closes the display and unloads it again.
// Whatever a cycle leaves behind adds up over the cycles.
#include <malloc.h>

#include <cstdio>
#include <fstream>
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
// What the process holds, as it counts it itself: the allocator's bytes in use and the
// mappings it can read or write. Over the measured 180 cycles on Debian 12 the first stays
// flat to the KiB and the second within 1 MiB. The resident size does not measure this
// under an emulator: qemu's user mode counts its own translated code in it, which grew by
// some 5 MiB a cycle on arm64 while the emulated process's heap and mappings stayed flat.
struct Held {
    long heap_kib = 0;
    long mapped_kib = 0;
};

// A leak of the library's own of 90 KiB a cycle, less than a tenth of one 640x480 frame,
// passes either bound.
constexpr long kMaxHeapGrowthKib = 4 * 1024;
constexpr long kMaxMappedGrowthKib = 16 * 1024;

// Mappings without access are left out: they are reserved address space, which malloc
// takes 64 MiB at a time for each new arena.
long accessible_mappings_kib() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    long kib = 0;
    while (std::getline(maps, line)) {
        unsigned long start = 0;
        unsigned long end = 0;
        char access[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, access) == 3 &&
            std::string(access, 3) != "---") {
            kib += static_cast<long>((end - start) / 1024);
        }
    }
    return kib;
}

Held held_now() {
    const struct mallinfo2 heap = mallinfo2();
    return {static_cast<long>((heap.uordblks + heap.hblkhd) / 1024), accessible_mappings_kib()};
}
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
#if defined(__SANITIZE_ADDRESS__)
    for (int cycle = kWarmUpCycles + 1; cycle <= kCycles; ++cycle) {
        ASSERT_TRUE(run_one_cycle(cycle));
    }
    // Under AddressSanitizer freed memory waits in a quarantine of hundreds of MiB, so
    // sizes say nothing; LeakSanitizer looks for lost allocations instead, here while the
    // library is not loaded, and again when the process ends.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#else
    const Held before = held_now();
    const long resident_before = status_kib("VmRSS");
    for (int cycle = kWarmUpCycles + 1; cycle <= kCycles; ++cycle) {
        ASSERT_TRUE(run_one_cycle(cycle));
    }
    const Held after = held_now();
    const long resident_after = status_kib("VmRSS");
    std::printf("after %d cycles and after %d, in KiB: heap in use %ld, %ld; mapped %ld, %ld; resident %ld, %ld\n",
                kWarmUpCycles, kCycles, before.heap_kib, after.heap_kib, before.mapped_kib, after.mapped_kib,
                resident_before, resident_after);
    RecordProperty("resident_kib_growth", std::to_string(resident_after - resident_before));
    ASSERT_GT(before.heap_kib, 0);
    EXPECT_LT(after.heap_kib - before.heap_kib, kMaxHeapGrowthKib);
    EXPECT_LT(after.mapped_kib - before.mapped_kib, kMaxMappedGrowthKib);
#endif
}

}  // namespace
