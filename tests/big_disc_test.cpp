// Discs of more cells than SDL should hold in its queue at once:
// drawCircle lets SDL hand its queue to the renderer every so many points, which must
// leave every pixel as it was and bound the memory of one call whatever the window and
// the radius. Each test runs in a process of its own, so the heap and the peak resident
// size that one measures belong to it alone.
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "support.h"

namespace {

const std::uint32_t kBackground = rgba(0, 0, 96);
const std::uint32_t kInk = rgba(200, 120, 40);

std::vector<TarvelValue> disc(std::int32_t cx, std::int32_t cy, std::int32_t radius) {
    return ints({cx, cy, radius, 200, 120, 40});
}

// --- every pixel as before ---

struct FlushedDiscCase {
    const char* label;
    int width, height;
    std::int32_t cx, cy, radius;
};

void PrintTo(const FlushedDiscCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height << " window, drawCircle " << c.cx << ' ' << c.cy << ' ' << c.radius;
}

class FlushedDisc : public LibraryTest, public ::testing::WithParamInterface<FlushedDiscCase> {};

// The pixels that differ from the closed disc, computed here in integers; at most a few
// are listed.
TEST_P(FlushedDisc, HasEveryPixelOfTheDisc) {
    const FlushedDiscCase& c = GetParam();
    open_display(c.width, c.height);
    ASSERT_EQ(call("clearRenderer", ints({0, 0, 96})).result, host_int(0));
    const CallOutcome outcome = call("drawCircle", disc(c.cx, c.cy, c.radius));
    EXPECT_EQ(outcome.result, host_int(0));
    EXPECT_EQ(outcome.out + outcome.err, "");
    const Frame frame = read_frame();
    ASSERT_EQ(frame.width, c.width);
    ASSERT_EQ(frame.height, c.height);
    std::size_t wrong = 0;
    std::size_t inside = 0;
    std::ostringstream first;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const bool expected = in_disc(x, y, c.cx, c.cy, c.radius);
            inside += expected;
            if (frame.at(x, y) != (expected ? kInk : kBackground)) {
                if (++wrong <= 5) {
                    first << " (" << x << ", " << y << ") is 0x" << std::hex << frame.at(x, y) << std::dec;
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0u) << "pixels differ from the disc:" << first.str();
    RecordProperty("cells", std::to_string(inside));
}

// 32,768 cells, 256x128, are the most that one run queues; these discs have exactly that
// many, or a whole number of runs (640x256 is five), or more.
INSTANTIATE_TEST_SUITE_P(
    BigDisc, FlushedDisc,
    ::testing::Values(FlushedDiscCase{"ExactlyOneRun", 256, 128, 128, 64, 5000},
                      FlushedDiscCase{"OneRunAndOneRow", 256, 129, 128, 64, 5000},
                      FlushedDiscCase{"FiveWholeRuns", 640, 256, 320, 128, 5000},
                      FlushedDiscCase{"OneRowMore", 640, 257, 320, 128, 5000},
                      FlushedDiscCase{"FullWindowOf1024x1024", 1024, 1024, 512, 512, 2000},
                      FlushedDiscCase{"CurvedEdgesIn1024x768", 1024, 768, 430, 400, 520},
                      FlushedDiscCase{"CutByTwoEdgesIn1500x1100", 1500, 1100, 1200, 300, 900},
                      FlushedDiscCase{"FullWindowOf2048x2048", 2048, 2048, 1024, 1024, INT32_MAX}),
    [](const ::testing::TestParamInfo<FlushedDiscCase>& info) { return std::string(info.param.label); });

// --- bounded memory ---

constexpr int kSide = 2048;
// 64 MB, counted as 64,000,000 bytes.
constexpr long long kBoundBytes = 64000000;
constexpr long kBoundKib = kBoundBytes / 1024;

// The bytes that SDL holds on its heap, counted at SDL's own allocator, which the test
// replaces with counting wrappers of the C library's before SDL allocates anything. SDL's
// queue of render commands lives there, while the renderer's driver (Mesa) allocates on its
// own; so what one call makes SDL hold is a count of the points it queues, on every
// renderer and however the driver's threads are scheduled.
std::atomic<long long> sdl_heap_bytes{0};
std::atomic<long long> sdl_heap_peak{0};

void sdl_heap_add(long long bytes) {
    const long long now = sdl_heap_bytes.fetch_add(bytes) + bytes;
    long long peak = sdl_heap_peak.load();
    while (now > peak && !sdl_heap_peak.compare_exchange_weak(peak, now)) {
    }
}

long long usable_size(void* block) {
    return block != nullptr ? static_cast<long long>(malloc_usable_size(block)) : 0;
}

void* SDLCALL counted_malloc(std::size_t size) {
    void* block = std::malloc(size);
    sdl_heap_add(usable_size(block));
    return block;
}

void* SDLCALL counted_calloc(std::size_t count, std::size_t size) {
    void* block = std::calloc(count, size);
    sdl_heap_add(usable_size(block));
    return block;
}

void* SDLCALL counted_realloc(void* old_block, std::size_t size) {
    const long long old_size = usable_size(old_block);
    void* block = std::realloc(old_block, size);
    if (block != nullptr) {
        sdl_heap_add(usable_size(block) - old_size);
    }
    return block;
}

void SDLCALL counted_free(void* block) {
    sdl_heap_add(-usable_size(block));
    std::free(block);
}

// A base that comes before LibraryTest, so that SDL's allocator is replaced before the
// library is loaded and SDL first allocates.
struct CountedSdlHeap {
    CountedSdlHeap() {
        if (!SDL_SetMemoryFunctions(counted_malloc, counted_calloc, counted_realloc, counted_free)) {
            ADD_FAILURE() << "cannot count SDL's heap: " << SDL_GetError();
        }
    }
};

// The peak of SDL's heap from now on, above what it holds now.
class SdlHeapGrowth {
public:
    SdlHeapGrowth() : start_(sdl_heap_bytes.load()) { sdl_heap_peak = start_; }
    long long peak() const { return sdl_heap_peak.load() - start_; }

private:
    long long start_;
};

struct MemoryCase {
    const char* label;
    const char* render_driver;  // SDL_RENDER_DRIVER
    // Whether the display first draws the same picture through SDL directly, keeping SDL's
    // queue short, so that the renderer underneath has reached its own working memory for
    // such a frame before the measurement starts.
    bool warm_renderer;
    const char* llvmpipe_threads;  // LP_NUM_THREADS, or null to leave it unset
    // Whether the process's peak resident size over the frame is the same from run to run.
    // llvmpipe's threads bin the points they are handed until they have drawn them, so
    // with them its memory depends on how they keep up with the calling thread.
    bool steady_resident_size;
};

void PrintTo(const MemoryCase& c, std::ostream* os) {
    *os << c.label;
}

class DiscMemory : public CountedSdlHeap, public LibraryTest, public ::testing::WithParamInterface<MemoryCase> {
protected:
    static const char* driver(const MemoryCase& c) {
        setenv("SDL_RENDER_DRIVER", c.render_driver, 1);
        if (c.llvmpipe_threads != nullptr) {
            setenv("LP_NUM_THREADS", c.llvmpipe_threads, 1);
        }
        return "offscreen";
    }
    DiscMemory() : LibraryTest(driver(GetParam())) {}

    // Opens the 2048x2048 display and brings it to its working memory. The first presents
    // make the display's own buffers, 46 MiB of them with the software renderer under the
    // offscreen driver.
    SDL_Renderer* open_warmed_display() {
        const MemoryCase& c = GetParam();
        open_display(kSide, kSide);
        SDL_Renderer* renderer = library_renderer();
        EXPECT_NE(renderer, nullptr);
        if (renderer == nullptr) {
            return nullptr;
        }
        EXPECT_STREQ(SDL_GetRendererName(renderer), c.render_driver);
        for (int frame = 0; frame < 3; ++frame) {
            EXPECT_EQ(call("clearRenderer", ints({0, 0, 96})).result, host_int(0));
            EXPECT_EQ(call("drawRect", ints({0, 0, kSide, kSide, 0, 0, 96})).result, host_int(0));
            EXPECT_EQ(call("renderFrame").result, host_int(0));
        }
        if (c.warm_renderer) {
            SDL_SetRenderDrawColor(renderer, 10, 20, 30, 255);
            plot_window(renderer, 16384);
            EXPECT_EQ(call("renderFrame").result, host_int(0));
        }
        return renderer;
    }

    // Every cell of the window, the disc's order, straight through SDL; flushed before each
    // run of points_per_run points after the first, or never when it is 0.
    static void plot_window(SDL_Renderer* renderer, int points_per_run) {
        for (int i = 0; i < kSide * kSide; ++i) {
            if (points_per_run > 0 && i > 0 && i % points_per_run == 0) {
                SDL_FlushRenderer(renderer);
            }
            SDL_RenderPoint(renderer, static_cast<float>(i % kSide), static_cast<float>(i / kSide));
        }
    }

    // The peak resident size over the body, above the resident size just before, in KiB.
    static long peak_growth_kib(const std::function<void()>& body) {
        EXPECT_TRUE(reset_peak_memory());
        const long before = status_kib("VmRSS");
        body();
        return status_kib("VmHWM") - before;
    }

    void draw_disc_and_present() {
        EXPECT_EQ(call("drawCircle", disc(kSide / 2, kSide / 2, INT32_MAX)).result, host_int(0));
        EXPECT_EQ(call("renderFrame").result, host_int(0));
    }
};

// Without the runs, SDL would hold about 88 bytes for every one of the 4,194,304 points,
// some 370 MB.
TEST_P(DiscMemory, SdlHoldsWithin64MBForOneDiscOver2048x2048) {
    ASSERT_NE(open_warmed_display(), nullptr);
    const SdlHeapGrowth during_call;
    const CallOutcome drawn = call("drawCircle", disc(kSide / 2, kSide / 2, INT32_MAX));
    const long long call_peak = during_call.peak();
    EXPECT_EQ(drawn.result, host_int(0));
    EXPECT_EQ(call("renderFrame").result, host_int(0));
    const long long frame_peak = during_call.peak();
    RecordProperty("sdl_heap_call_peak_bytes", std::to_string(call_peak));
    RecordProperty("sdl_heap_frame_peak_bytes", std::to_string(frame_peak));
    std::cout << GetParam().label << ": SDL's heap peak growth " << call_peak << " bytes during the call, "
              << frame_peak << " with the present" << std::endl;
    EXPECT_LE(frame_peak, kBoundBytes);
}

// The peak resident size over one disc over the whole window and the frame's present,
// above the resident size of the open display just before: within 64 MB where that is
// steady, and in any case at most half of what the same points take unflushed, measured
// next in the same process.
TEST_P(DiscMemory, OneDiscOver2048x2048AddsLittleToTheResidentSize) {
    if (kAddressSanitizer) {
        GTEST_SKIP() << "AddressSanitizer's redzones and quarantine decide the resident size here";
    }
    const MemoryCase& c = GetParam();
    SDL_Renderer* renderer = open_warmed_display();
    ASSERT_NE(renderer, nullptr);
    const long disc_kib = peak_growth_kib([this] { draw_disc_and_present(); });
    const long unflushed_kib = peak_growth_kib([renderer] {
        SDL_SetRenderDrawColor(renderer, 200, 120, 40, 255);
        plot_window(renderer, 0);
        SDL_RenderPresent(renderer);
    });
    RecordProperty("frame_peak_growth_kib", std::to_string(disc_kib));
    RecordProperty("unflushed_frame_peak_growth_kib", std::to_string(unflushed_kib));
    std::cout << c.label << ": peak growth " << disc_kib << " KiB with the present, " << unflushed_kib
              << " KiB for the same points unflushed" << std::endl;
    if (c.steady_resident_size) {
        EXPECT_LE(disc_kib, kBoundKib);
    }
    EXPECT_LE(2 * disc_kib, unflushed_kib);
}

INSTANTIATE_TEST_SUITE_P(
    BigDisc, DiscMemory,
    ::testing::Values(
        // SDL's own queue and nothing else: the software renderer draws each flushed run
        // into the window's surface at once.
        MemoryCase{"SoftwareRenderer", "software", false, nullptr, true},
        // OpenGL on Mesa's llvmpipe, which bins every point it is handed until its threads
        // have drawn it. Its binning memory grows with the window, to about 90 MiB at
        // 2048x2048 whoever hands it the points, and is part of the display's own. With
        // its threads, and with none (the points drawn on the calling thread).
        MemoryCase{"OpenGLOnLlvmpipe", "opengl", true, nullptr, false},
        MemoryCase{"OpenGLOnLlvmpipeWithoutThreads", "opengl", true, "0", true}),
    [](const ::testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.label); });

// --- on a display just opened ---

// What a script meets: a 2048x2048 display opened with SDL's default threads for llvmpipe,
// two cleared frames presented (the display's own buffers are made at the first presents,
// 46 MiB of them with the software renderer under the offscreen driver) and a frame of one
// small disc, then one disc over the whole window and its present. SDL's queue holds one
// run of 32,768 points, some 2.5 MiB; with OpenGL, llvmpipe bins a run while its threads
// draw the one before. The small disc runs the code that draws points once before the
// measurement, so that what the first points cost the process whatever their number is
// not counted as the big disc's: under qemu's emulation (Debian 13 arm64) the translations
// of that code and qemu's own records of them are part of the resident size, and without
// the small disc the big one measured 44 MiB there, of which qemu's heap and code buffer
// took some 26 MiB, against 6 MiB with it; natively 11 to 25 MiB either way.
struct JustOpenedCase {
    const char* label;
    const char* render_driver;
    long bound_kib;
};

void PrintTo(const JustOpenedCase& c, std::ostream* os) {
    *os << c.label;
}

class JustOpenedDisc : public CountedSdlHeap, public LibraryTest, public ::testing::WithParamInterface<JustOpenedCase> {
protected:
    static const char* driver(const JustOpenedCase& c) {
        setenv("SDL_RENDER_DRIVER", c.render_driver, 1);
        unsetenv("LP_NUM_THREADS");
        return "offscreen";
    }
    JustOpenedDisc() : LibraryTest(driver(GetParam())) {}
};

// With runs of 327,680 points and no waits on OpenGL, the same disc added 26.9 MiB with
// the software renderer and 136 to 164 MiB with OpenGL.
TEST_P(JustOpenedDisc, OneDiscOverTheWholeWindowAddsLittleToThePeak) {
    const JustOpenedCase& c = GetParam();
    open_display(kSide, kSide);
    SDL_Renderer* renderer = library_renderer();
    ASSERT_NE(renderer, nullptr);
    ASSERT_STREQ(SDL_GetRendererName(renderer), c.render_driver);
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_EQ(call("clearRenderer", ints({0, 0, 96})).result, host_int(0));
        ASSERT_EQ(call("renderFrame").result, host_int(0));
    }
    ASSERT_EQ(call("drawCircle", disc(kSide / 2, kSide / 2, 1)).result, host_int(0));
    ASSERT_EQ(call("renderFrame").result, host_int(0));
    ASSERT_TRUE(reset_peak_memory());
    const long before = status_kib("VmRSS");
    const SdlHeapGrowth during_call;
    EXPECT_EQ(call("drawCircle", disc(kSide / 2, kSide / 2, 2000)).result, host_int(0));
    const long long sdl_peak = during_call.peak();
    EXPECT_EQ(call("renderFrame").result, host_int(0));
    const long growth_kib = status_kib("VmHWM") - before;
    RecordProperty("sdl_heap_call_peak_bytes", std::to_string(sdl_peak));
    RecordProperty("peak_growth_kib", std::to_string(growth_kib));
    std::cout << c.label << ": SDL's heap peak growth " << sdl_peak << " bytes during the call; peak resident size "
              << growth_kib << " KiB above the open display with the present" << std::endl;
    // One run of 32,768 points, at about 88 bytes each in SDL's queue.
    EXPECT_LE(sdl_peak, 4 * 1024 * 1024);
    if (!kAddressSanitizer) {
        EXPECT_LE(growth_kib, c.bound_kib);
    }
}

INSTANTIATE_TEST_SUITE_P(BigDisc, JustOpenedDisc,
                         ::testing::Values(JustOpenedCase{"SoftwareRenderer", "software", 8 * 1024},
                                           JustOpenedCase{"OpenGLOnLlvmpipe", "opengl", 32 * 1024}),
                         [](const ::testing::TestParamInfo<JustOpenedCase>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
