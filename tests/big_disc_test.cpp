// Discs of more cells than SDL should hold in its queue at once:
// drawCircle lets SDL hand its queue to the renderer every so many points, which must
// leave every pixel as it was and bound the memory of one call whatever the window and
// the radius. Each test runs in a process of its own, so the peak resident size that one
// measures belongs to it alone.
#include <cstdint>
#include <cstdlib>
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

// 327,680 cells, 640x512, are the most that one call queues; these discs have more, or
// exactly that many.
INSTANTIATE_TEST_SUITE_P(
    BigDisc, FlushedDisc,
    ::testing::Values(FlushedDiscCase{"ExactlyTheMostThatOneCallQueues", 640, 512, 320, 256, 5000},
                      FlushedDiscCase{"OneRowMore", 640, 513, 320, 256, 5000},
                      FlushedDiscCase{"FullWindowOf1024x1024", 1024, 1024, 512, 512, 2000},
                      FlushedDiscCase{"CurvedEdgesIn1024x768", 1024, 768, 430, 400, 520},
                      FlushedDiscCase{"CutByTwoEdgesIn1500x1100", 1500, 1100, 1200, 300, 900},
                      FlushedDiscCase{"FullWindowOf2048x2048", 2048, 2048, 1024, 1024, INT32_MAX}),
    [](const ::testing::TestParamInfo<FlushedDiscCase>& info) { return std::string(info.param.label); });

// --- bounded memory ---

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

constexpr int kSide = 2048;
// 64 MB, counted as 64,000,000 bytes.
constexpr long kBoundKib = 64000000 / 1024;

struct MemoryCase {
    const char* label;
    const char* render_driver;  // SDL_RENDER_DRIVER
    // Whether the display first draws the same picture through SDL directly, keeping SDL's
    // queue short, so that the renderer underneath has reached its own working memory for
    // such a frame before the measurement starts.
    bool warm_renderer;
    const char* llvmpipe_threads;  // LP_NUM_THREADS, or null to leave it unset
};

void PrintTo(const MemoryCase& c, std::ostream* os) {
    *os << c.label;
}

class DiscMemory : public LibraryTest, public ::testing::WithParamInterface<MemoryCase> {
protected:
    static const char* driver(const MemoryCase& c) {
        setenv("SDL_RENDER_DRIVER", c.render_driver, 1);
        if (c.llvmpipe_threads != nullptr) {
            setenv("LP_NUM_THREADS", c.llvmpipe_threads, 1);
        }
        return "offscreen";
    }
    DiscMemory() : LibraryTest(driver(GetParam())) {}
};

// The peak resident size during one disc over the whole 2048x2048 window and the frame's
// present, above the resident size of the open display just before.
TEST_P(DiscMemory, OneDiscOver2048x2048StaysWithin64MB) {
    if (kAddressSanitizer) {
        GTEST_SKIP() << "AddressSanitizer's redzones and quarantine decide the resident size here";
    }
    const MemoryCase& c = GetParam();
    open_display(kSide, kSide);
    SDL_Renderer* renderer = library_renderer();
    ASSERT_NE(renderer, nullptr);
    ASSERT_STREQ(SDL_GetRendererName(renderer), c.render_driver);
    // The first presents make the display's own buffers, 46 MiB of them with the software
    // renderer under the offscreen driver.
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(call("clearRenderer", ints({0, 0, 96})).result, host_int(0));
        ASSERT_EQ(call("drawRect", ints({0, 0, kSide, kSide, 0, 0, 96})).result, host_int(0));
        ASSERT_EQ(call("renderFrame").result, host_int(0));
    }
    if (c.warm_renderer) {
        SDL_SetRenderDrawColor(renderer, 10, 20, 30, 255);
        for (int i = 0; i < kSide * kSide; ++i) {
            if (i % 16384 == 0) {
                SDL_FlushRenderer(renderer);
            }
            SDL_RenderPoint(renderer, static_cast<float>(i % kSide), static_cast<float>(i / kSide));
        }
        ASSERT_EQ(call("renderFrame").result, host_int(0));
    }
    ASSERT_TRUE(reset_peak_memory());
    const long before = status_kib("VmRSS");
    const CallOutcome drawn = call("drawCircle", disc(kSide / 2, kSide / 2, INT32_MAX));
    const long call_peak = status_kib("VmHWM") - before;
    const CallOutcome presented = call("renderFrame");
    const long frame_peak = status_kib("VmHWM") - before;
    EXPECT_EQ(drawn.result, host_int(0));
    EXPECT_EQ(presented.result, host_int(0));
    RecordProperty("call_peak_growth_kib", std::to_string(call_peak));
    RecordProperty("frame_peak_growth_kib", std::to_string(frame_peak));
    std::cout << c.label << ": peak growth " << call_peak << " KiB during the call, " << frame_peak
              << " KiB with the present" << std::endl;
    EXPECT_LE(frame_peak, kBoundKib);
}

INSTANTIATE_TEST_SUITE_P(
    BigDisc, DiscMemory,
    ::testing::Values(
        // SDL's own queue and nothing else: the software renderer draws each flushed run
        // into the window's surface at once.
        MemoryCase{"SoftwareRenderer", "software", false, nullptr},
        // OpenGL on Mesa's llvmpipe, which bins every point it is handed until its threads
        // have drawn it. Its binning memory grows with the window, to about 90 MiB at
        // 2048x2048 whoever hands it the points, and is part of the display's own. With
        // its threads, and with none (the points drawn on the calling thread), which is
        // also what llvmpipe comes to when its threads fall behind.
        MemoryCase{"OpenGLOnLlvmpipe", "opengl", true, nullptr},
        MemoryCase{"OpenGLOnLlvmpipeWithoutThreads", "opengl", true, "0"}),
    [](const ::testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.label); });

}  // namespace
