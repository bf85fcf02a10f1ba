// What a loop of frames holds on renderers that draw with OpenGL, where drelm keeps few
// handovers of drawing in flight: each present of a frame that drew something places its
// own fence and then waits until GL has drawn what was handed over before it (into a
// pbuffer, before the frame before it), and each run that SDL hands to the renderer of a
// disc too big for one scene of llvmpipe's binning places its own and waits for
// everything handed over before it. Each case runs in a child process of its own, so that
// the peak resident size it reads is its own and the test process never starts SDL's
// video.
#include <SDL3/SDL_opengl.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "support.h"

namespace {

constexpr auto kDeadline = std::chrono::seconds(45);
constexpr int kWidth = 320;
constexpr int kHeight = 240;
// Without the wait, llvmpipe's threads fell behind within a few hundred frames of these on
// two cores, one scene of its binning (some 36 MiB) at a time.
constexpr int kFrames = 2000;
// What OpenGL may hold above the software renderer in the same loop: less than one more
// of llvmpipe's scenes.
constexpr long kAboveSoftwareKib = 32 * 1024;

struct Loop {
    std::string renderer;
    long peak_kib = 0;
};

// In the child: a display of kWidth x kHeight on the offscreen driver and the renderer
// asked for, and a script's frame loop: clear, a disc, a line, a point, present, poll.
void run_frame_loop(const char* render_driver) {
    setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", render_driver, 1);
    HostLibrary lib(library_path());
    lib.init();
    if (describe(lib.call("initSDL", {host_string("drelm frame memory"), host_int(kWidth), host_int(kHeight)})) !=
        "INT 0") {
        std::printf("cannot open the display\n");
        return;
    }
    SDL_Renderer* renderer = library_renderer();
    const TarvelScriptFunction clear = lib.function("clearRenderer");
    const TarvelScriptFunction circle = lib.function("drawCircle");
    const TarvelScriptFunction line = lib.function("drawLine");
    const TarvelScriptFunction pixel = lib.function("setPixel");
    const TarvelScriptFunction present = lib.function("renderFrame");
    const TarvelScriptFunction poll = lib.function("pollEvent");
    std::vector<TarvelValue> sky = ints({0, 0, 40});
    std::vector<TarvelValue> disc = ints({kWidth / 2, kHeight / 2, 40, 255, 200, 0});
    std::vector<TarvelValue> diagonal = ints({0, 0, kWidth - 1, kHeight - 1, 255, 255, 255});
    std::vector<TarvelValue> dot = ints({5, 5, 255, 0, 0});
    for (int frame = 0; frame < kFrames; ++frame) {
        clear(sky.data(), 3);
        circle(disc.data(), 6);
        line(diagonal.data(), 7);
        pixel(dot.data(), 5);
        present(nullptr, 0);
        while (describe(poll(nullptr, 0)) != "INT -1") {
        }
    }
    std::printf("%s %ld\n", renderer != nullptr ? SDL_GetRendererName(renderer) : "none", status_kib("VmHWM"));
    lib.call("cleanup");
}

Loop frame_loop(const char* render_driver) {
    const ChildOutcome child = run_in_child([render_driver] { run_frame_loop(render_driver); }, scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0") << child.report;
    Loop loop;
    std::istringstream(child.report) >> loop.renderer >> loop.peak_kib;
    return loop;
}

// With OpenGL on Mesa's llvmpipe and its threads, as SDL picks it on a machine without a
// GPU. Without the wait the peak was 169 to 500 MiB from run to run, against 97 MiB for the
// software renderer; with it, 94 MiB in every run.
TEST(FrameMemory, OpenGLHoldsAboutWhatTheSoftwareRendererHoldsOverAFrameLoop) {
    if (kAddressSanitizer) {
        GTEST_SKIP() << "AddressSanitizer's redzones and quarantine decide the resident size here";
    }
    unsetenv("LP_NUM_THREADS");
    const Loop software = frame_loop("software");
    const Loop opengl = frame_loop("opengl");
    ASSERT_EQ(software.renderer, "software");
    ASSERT_EQ(opengl.renderer, "opengl");
    RecordProperty("software_peak_kib", std::to_string(software.peak_kib));
    RecordProperty("opengl_peak_kib", std::to_string(opengl.peak_kib));
    std::cout << "peak resident size over " << kFrames << " frames: software " << software.peak_kib
              << " KiB, opengl " << opengl.peak_kib << " KiB" << std::endl;
    EXPECT_GT(software.peak_kib, 0);
    EXPECT_LE(opengl.peak_kib, software.peak_kib + kAboveSoftwareKib);
}

// --- what each handover waits for ---

// The GL calls that drelm makes for its fences, counted on their way to the driver: this
// program exports its own SDL_GL_GetProcAddress (the executable comes first in the search
// for the library's symbols), which hands out the real entry points wrapped.
PFNGLFENCESYNCPROC real_fence_sync = nullptr;
PFNGLCLIENTWAITSYNCPROC real_client_wait_sync = nullptr;
PFNGLDELETESYNCPROC real_delete_sync = nullptr;
void(APIENTRY* real_flush)() = nullptr;
std::vector<GLsync> fences;  // in the order made
std::string gl_calls;        // "fence 1, wait 1, delete 1, ...", fences numbered from 1
int lookups = 0;

// The driver may give a new fence the handle of one deleted before: the latest counts.
int fence_number(GLsync sync) {
    for (std::size_t i = fences.size(); i > 0; --i) {
        if (fences[i - 1] == sync) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

void note(const std::string& call) {
    gl_calls += gl_calls.empty() ? call : ", " + call;
}

GLsync APIENTRY counted_fence_sync(GLenum condition, GLbitfield flags) {
    GLsync sync = real_fence_sync(condition, flags);
    fences.push_back(sync);
    note("fence " + std::to_string(fences.size()));
    return sync;
}

GLenum APIENTRY counted_client_wait_sync(GLsync sync, GLbitfield flags, GLuint64 timeout) {
    const GLenum status = real_client_wait_sync(sync, flags, timeout);
    const bool flushed = (flags & GL_SYNC_FLUSH_COMMANDS_BIT) != 0;
    const bool reached = status == GL_ALREADY_SIGNALED || status == GL_CONDITION_SATISFIED;
    note("wait " + std::to_string(fence_number(sync)) + (flushed ? "" : " unflushed") + (reached ? "" : " unreached"));
    return status;
}

void APIENTRY counted_delete_sync(GLsync sync) {
    note("delete " + std::to_string(fence_number(sync)));
    real_delete_sync(sync);
}

void APIENTRY counted_flush() {
    note("flush");
    real_flush();
}

}  // namespace

extern "C" SDL_FunctionPointer SDL_GL_GetProcAddress(const char* proc) {
    using GetProcAddress = SDL_FunctionPointer (*)(const char*);
    static const auto real = reinterpret_cast<GetProcAddress>(dlsym(RTLD_NEXT, "SDL_GL_GetProcAddress"));
    ++lookups;
    const SDL_FunctionPointer found = real(proc);
    if (found == nullptr) {
        return nullptr;
    }
    if (std::strcmp(proc, "glFenceSync") == 0) {
        real_fence_sync = reinterpret_cast<PFNGLFENCESYNCPROC>(found);
        return reinterpret_cast<SDL_FunctionPointer>(counted_fence_sync);
    }
    if (std::strcmp(proc, "glClientWaitSync") == 0) {
        real_client_wait_sync = reinterpret_cast<PFNGLCLIENTWAITSYNCPROC>(found);
        return reinterpret_cast<SDL_FunctionPointer>(counted_client_wait_sync);
    }
    if (std::strcmp(proc, "glDeleteSync") == 0) {
        real_delete_sync = reinterpret_cast<PFNGLDELETESYNCPROC>(found);
        return reinterpret_cast<SDL_FunctionPointer>(counted_delete_sync);
    }
    if (std::strcmp(proc, "glFlush") == 0) {
        real_flush = reinterpret_cast<void(APIENTRY*)()>(found);
        return reinterpret_cast<SDL_FunctionPointer>(counted_flush);
    }
    return found;
}

namespace {

struct HandoverCase {
    const char* label;
    const char* render_driver;
    std::function<void(HostLibrary&)> calls;
    // The fence calls from opening to closing, or "" for none.
    const char* gl_calls;
};

void PrintTo(const HandoverCase& c, std::ostream* os) {
    *os << c.label;
}

// In the child: a 640x480 display on the offscreen driver, the calls, and the closing;
// reports the fence calls and whether drelm looked up any GL entry point.
void report_handovers(const HandoverCase& c) {
    setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", c.render_driver, 1);
    HostLibrary lib(library_path());
    lib.init();
    if (describe(lib.call("initSDL", {host_string("drelm handovers"), host_int(640), host_int(480)})) != "INT 0") {
        std::printf("cannot open the display\n");
        return;
    }
    c.calls(lib);
    lib.call("cleanup");
    std::printf("%s\n%s\n", gl_calls.c_str(), lookups > 0 ? "looked up GL" : "no GL");
}

class Handover : public ::testing::TestWithParam<HandoverCase> {};

TEST_P(Handover, WaitsForWhatWasHandedOverBefore) {
    const HandoverCase& c = GetParam();
    const ChildOutcome child = run_in_child([&c] { report_handovers(c); }, scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0");
    const bool gl = std::strcmp(c.render_driver, "software") != 0;
    EXPECT_EQ(child.report, std::string(c.gl_calls) + "\n" + (gl ? "looked up GL" : "no GL") + "\n");
}

void present_twice(HostLibrary& lib) {
    lib.call("clearRenderer", ints({0, 0, 40}));
    lib.call("renderFrame");
    lib.call("clearRenderer", ints({0, 0, 40}));
    lib.call("renderFrame");
}

// Into a pbuffer two drawn frames go on drawing at a time: the third present waits for the
// first.
void present_three_times(HostLibrary& lib) {
    present_twice(lib);
    lib.call("clearRenderer", ints({0, 0, 40}));
    lib.call("renderFrame");
}

// A present of a frame with nothing drawn hands GL nothing new: it neither fences nor waits,
// and the third drawn frame waits for the first drawn one.
void empty_frames_between_drawn_ones(HostLibrary& lib) {
    lib.call("renderFrame");
    lib.call("clearRenderer", ints({0, 0, 40}));
    lib.call("renderFrame");
    lib.call("renderFrame");
    lib.call("renderFrame");
    lib.call("setPixel", ints({1, 1, 255, 255, 255}));
    lib.call("renderFrame");
    lib.call("renderFrame");
    lib.call("setPixel", ints({2, 2, 255, 255, 255}));
    lib.call("renderFrame");
}

// 307,200 cells, more than one scene holds: handed over before each run of 32,768 points
// after the first, nine times, each run waiting for the one before; the present hands
// over the last run, which goes on drawing with the next frame.
void full_window_disc_and_present(HostLibrary& lib) {
    lib.call("drawCircle", ints({320, 240, 30000, 0, 200, 255}));
    lib.call("renderFrame");
}

// A box of 481x480 cells, fewer than one scene holds, and 180,916 points: SDL hands over
// five runs, which GL bins into the frame's scene without a fence, and the present fences
// the frame.
void disc_of_one_scene_and_present(HostLibrary& lib) {
    lib.call("drawCircle", ints({320, 240, 240, 0, 200, 255}));
    lib.call("renderFrame");
}

// The disc of the largest radius over the whole window: its cells in the window are the
// window's 307,200, as for any disc that covers it, though its box is 2^32 - 1 cells across
// (the count of the whole box overflowed, and the disc went unfenced on a pbuffer).
void largest_disc_and_present(HostLibrary& lib) {
    lib.call("drawCircle", ints({320, 240, INT32_MAX, 0, 200, 255}));
    lib.call("renderFrame");
}

// A disc of a million pixels' radius whose lowest point is on row 100: its box is 2,000,001
// cells across, its part in the window 101 rows of 640 cells, a quarter of one scene, and
// 64,001 points: one handover of a run before the present, as for any disc of that many cells.
void far_disc_of_few_cells_and_present(HostLibrary& lib) {
    lib.call("drawCircle", ints({320, 100 - 1000000, 1000000, 0, 200, 255}));
    lib.call("renderFrame");
}

// A box of 301x301 cells, about a third of one scene, and 70,681 points in the window: two
// handovers of runs before the present.
void disc_of_few_cells_and_present(HostLibrary& lib) {
    lib.call("drawCircle", ints({320, 240, 150, 0, 200, 255}));
    lib.call("renderFrame");
}

// The calls of a disc over the whole 640x480 window of a pbuffer and its present: nine runs
// fenced, each waiting for the one before, and the present, which waits for none.
constexpr const char* kFencedFullWindowDisc =
    "fence 1, flush, fence 2, wait 1, delete 1, fence 3, wait 2, delete 2, fence 4, wait 3, "
    "delete 3, fence 5, wait 4, delete 4, fence 6, wait 5, delete 5, fence 7, wait 6, delete 6, "
    "fence 8, wait 7, delete 7, fence 9, wait 8, delete 8, fence 10, flush, delete 9, delete 10";
// Those of disc_of_few_cells_and_present's disc: its runs fenced, in a window; on a pbuffer
// only the present.
constexpr const char* kFencedDiscOfFewCells =
    "fence 1, flush, fence 2, wait 1, delete 1, fence 3, wait 2, delete 2, delete 3";
constexpr const char* kOnlyThePresentFenced = "fence 1, flush, delete 1";

// Discs cut by the window's left edge, whose boxes of 512x480 and 513x480 cells lie on
// either side of the most that one scene takes with room for the rest of a frame
// (245,760): 236,160 and 236,660 points, handed over seven times.
void disc_of_box_at_the_limit_and_present(HostLibrary& lib) {
    lib.call("drawCircle", ints({0, 240, 511, 0, 200, 255}));
    lib.call("renderFrame");
}

void disc_of_box_past_the_limit_and_present(HostLibrary& lib) {
    lib.call("drawCircle", ints({0, 240, 512, 0, 200, 255}));
    lib.call("renderFrame");
}

// The host draws with GL of its own too, in a window and context of its own, and leaves its
// context current when the script closes: the library makes no GL call in the host's
// context, and its fences go with the renderer's context, which SDL destroys.
void presents_then_host_context_current(HostLibrary& lib) {
    present_twice(lib);
    SDL_Window* own = SDL_CreateWindow("drelm host", 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (own == nullptr || SDL_GL_CreateContext(own) == nullptr) {
        std::printf("no context of the host's: %s\n", SDL_GetError());
    }
}

INSTANTIATE_TEST_SUITE_P(
    FrameMemory, Handover,
    ::testing::Values(
        HandoverCase{"TwoPresents", "opengl", present_twice, "fence 1, flush, fence 2, flush, delete 1, delete 2"},
        HandoverCase{"ThreePresents", "opengl", present_three_times,
                     "fence 1, flush, fence 2, flush, fence 3, wait 1, delete 1, delete 2, delete 3"},
        HandoverCase{"EmptyFramesBetweenDrawnOnes", "opengl", empty_frames_between_drawn_ones,
                     "fence 1, flush, fence 2, flush, fence 3, wait 1, delete 1, delete 2, delete 3"},
        HandoverCase{"FullWindowDiscAndPresent", "opengl", full_window_disc_and_present, kFencedFullWindowDisc},
        // The disc's first run waits for both frames still drawing.
        HandoverCase{"PresentsThenFullWindowDisc", "opengl",
                     [](HostLibrary& lib) {
                         present_twice(lib);
                         full_window_disc_and_present(lib);
                     },
                     "fence 1, flush, fence 2, flush, fence 3, wait 1, delete 1, wait 2, delete 2, fence 4, wait 3, "
                     "delete 3, fence 5, wait 4, delete 4, fence 6, wait 5, delete 5, fence 7, wait 6, delete 6, "
                     "fence 8, wait 7, delete 7, fence 9, wait 8, delete 8, fence 10, wait 9, delete 9, fence 11, "
                     "wait 10, delete 10, fence 12, flush, delete 11, delete 12"},
        HandoverCase{"DiscOfOneSceneAndPresent", "opengl", disc_of_one_scene_and_present, kOnlyThePresentFenced},
        HandoverCase{"DiscOfBoxAtTheLimit", "opengl", disc_of_box_at_the_limit_and_present, kOnlyThePresentFenced},
        HandoverCase{"DiscOfBoxPastTheLimit", "opengl", disc_of_box_past_the_limit_and_present,
                     "fence 1, flush, fence 2, wait 1, delete 1, fence 3, wait 2, delete 2, fence 4, wait 3, "
                     "delete 3, fence 5, wait 4, delete 4, fence 6, wait 5, delete 5, fence 7, wait 6, delete 6, "
                     "fence 8, flush, delete 7, delete 8"},
        HandoverCase{"LargestDiscAndPresent", "opengl", largest_disc_and_present, kFencedFullWindowDisc},
        HandoverCase{"FarDiscOfFewCellsAndPresent", "opengl", far_disc_of_few_cells_and_present,
                     kOnlyThePresentFenced},
        HandoverCase{"DiscOfFewCellsAndPresent", "opengl", disc_of_few_cells_and_present, kOnlyThePresentFenced},
        HandoverCase{"OpeningAndClosing", "opengl", [](HostLibrary&) {}, ""},
        HandoverCase{"HostsOwnContextCurrentAtClosing", "opengl", presents_then_host_context_current,
                     "fence 1, flush, fence 2, flush"},
        HandoverCase{"SoftwareRenderer", "software",
                     [](HostLibrary& lib) {
                         present_twice(lib);
                         full_window_disc_and_present(lib);
                     },
                     ""}),
    [](const ::testing::TestParamInfo<HandoverCase>& info) { return std::string(info.param.label); });

// --- the same pacing wherever GL has fences ---
//
// On the shared X server, whose windows show each present. The frames of a script on desktop
// GL (llvmpipe's 4.5) are the measure: the same frames on another GL with fences make the
// same calls, and each opening makes the same calls as the first.

struct PacedRun {
    std::string renderer;
    std::string gl_version;
    // The fence calls of each opening, from opening to closing.
    std::vector<std::string> openings;
};

using Script = std::function<void(HostLibrary&)>;

// Two cleared frames and a disc over the whole window, as a script's first frames.
void frames_of_a_script(HostLibrary& lib) {
    present_twice(lib);
    full_window_disc_and_present(lib);
}

// In the child: a 640x480 display on each of the video drivers in turn (the X server for
// x11) with the renderer asked for, the script, and the closing. Reports the renderer and GL
// version of the last opening and a line of fence calls for each, fences numbered from 1 in
// each.
void report_paced_openings(const char* render_driver, const char* gl_version_override,
                           const std::vector<const char*>& video_drivers, const Script& script) {
    setenv("SDL_RENDER_DRIVER", render_driver, 1);
    if (gl_version_override != nullptr) {
        setenv("MESA_GL_VERSION_OVERRIDE", gl_version_override, 1);
    }
    HostLibrary lib(library_path());
    lib.init();
    std::string renderer = "none";
    std::string version = "unknown";
    std::string calls;
    for (const char* video_driver : video_drivers) {
        setenv("SDL_VIDEO_DRIVER", video_driver, 1);
        fences.clear();
        gl_calls.clear();
        if (describe(lib.call("initSDL", {host_string("drelm pacing"), host_int(640), host_int(480)})) != "INT 0") {
            std::printf("cannot open the display on %s\n", video_driver);
            return;
        }
        renderer = SDL_GetRendererName(library_renderer());
        using GetString = const GLubyte* (*)(GLenum);
        const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        const GLubyte* named = get_string != nullptr ? get_string(GL_VERSION) : nullptr;
        version = named != nullptr ? reinterpret_cast<const char*>(named) : "unknown";
        script(lib);
        lib.call("cleanup");
        calls += gl_calls + "\n";
    }
    std::printf("%s\n%s\n%s", renderer.c_str(), version.c_str(), calls.c_str());
}

PacedRun paced_openings(const char* render_driver, const char* gl_version_override,
                        const std::vector<const char*>& video_drivers = {"x11"},
                        const Script& script = frames_of_a_script) {
    const ChildOutcome child = run_in_child(
        [&] { report_paced_openings(render_driver, gl_version_override, video_drivers, script); },
        scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0") << child.report;
    PacedRun run;
    std::istringstream report(child.report);
    std::getline(report, run.renderer);
    std::getline(report, run.gl_version);
    for (std::string line; std::getline(report, line);) {
        run.openings.push_back(line);
    }
    return run;
}

struct PacingCase {
    const char* label;
    const char* render_driver;
    const char* gl_version_override;  // MESA_GL_VERSION_OVERRIDE, or null
    bool fences;                      // whether that GL has them
};

void PrintTo(const PacingCase& c, std::ostream* os) {
    *os << c.label;
}

class PacedGL : public ::testing::TestWithParam<PacingCase> {
protected:
    void SetUp() override { ASSERT_FALSE(use_test_display().empty()); }
};

TEST_P(PacedGL, PacesAsDesktopGLWhereGLHasFences) {
    const PacingCase& c = GetParam();
    const PacedRun desktop = paced_openings("opengl", nullptr);
    ASSERT_EQ(desktop.renderer, "opengl");
    ASSERT_EQ(desktop.openings.size(), 1u);
    ASSERT_NE(desktop.openings[0], "") << "no pacing on desktop GL " << desktop.gl_version;
    const PacedRun run = paced_openings(c.render_driver, c.gl_version_override);
    EXPECT_EQ(run.renderer, c.render_driver);
    EXPECT_EQ(run.openings, std::vector<std::string>{c.fences ? desktop.openings[0] : ""})
        << "on " << run.gl_version << ", against desktop GL " << desktop.gl_version;
}

// OpenGL ES names its version after "OpenGL ES " ("OpenGL ES 3.2 Mesa 22.3.6"); fences came
// with OpenGL 3.2 and OpenGL ES 3.0.
INSTANTIATE_TEST_SUITE_P(X11Pacing, PacedGL,
                         ::testing::Values(PacingCase{"OpenGLES", "opengles2", nullptr, true},
                                           PacingCase{"OpenGL32", "opengl", "3.2COMPAT", true},
                                           PacingCase{"OpenGL31", "opengl", "3.1COMPAT", false}),
                         [](const ::testing::TestParamInfo<PacingCase>& info) { return std::string(info.param.label); });

// The swap into a window waits until the frame is drawn, so there each present waits for
// the handover before it, as each run of a disc does, where a pbuffer keeps two frames
// drawing.
TEST(X11Pacing, IntoAWindowEachHandoverWaitsForTheOneBefore) {
    ASSERT_FALSE(use_test_display().empty());
    const PacedRun run = paced_openings("opengl", nullptr);
    ASSERT_EQ(run.renderer, "opengl");
    EXPECT_EQ(run.openings,
              std::vector<std::string>{
                  "fence 1, flush, fence 2, wait 1, delete 1, fence 3, wait 2, delete 2, fence 4, wait 3, delete 3, "
                  "fence 5, wait 4, delete 4, fence 6, wait 5, delete 5, fence 7, wait 6, delete 6, fence 8, wait 7, "
                  "delete 7, fence 9, wait 8, delete 8, fence 10, wait 9, delete 9, fence 11, wait 10, delete 10, "
                  "fence 12, wait 11, delete 11, delete 12"})
        << "on " << run.gl_version;
}

// A closed display leaves nothing of its pacing to the next opening, whose renderer is a new
// one: the first handover of that opening flushes, as the first handover of every opening
// does, and no wait or deletion reaches a fence of the renderer before.
TEST(X11Pacing, ASecondOpeningPacesAsTheFirst) {
    ASSERT_FALSE(use_test_display().empty());
    const PacedRun run = paced_openings("opengl", nullptr, {"x11", "x11"});
    ASSERT_EQ(run.renderer, "opengl");
    ASSERT_EQ(run.openings.size(), 2u);
    ASSERT_NE(run.openings[0], "") << "no pacing on " << run.gl_version;
    EXPECT_EQ(run.openings[1], run.openings[0]);
}

// Into a window every run of a disc fences and waits, however few cells it has; only on a
// pbuffer do the runs of a disc of fewer cells than one scene go unfenced. Each opening
// decides it for the video driver it runs on, also after an opening on the other: with the
// pbuffer's flag left set from an offscreen opening, a later window's small disc went
// unfenced, and its frames took 1.5 to 2.4 times as long.
struct DriverPacingCase {
    const char* label;
    std::vector<const char*> video_drivers;  // one opening on each, in turn
    std::vector<std::string> openings;       // the fence calls of each
};

void PrintTo(const DriverPacingCase& c, std::ostream* os) {
    *os << c.label;
}

class DriverPacing : public ::testing::TestWithParam<DriverPacingCase> {
protected:
    void SetUp() override { ASSERT_FALSE(use_test_display().empty()); }
};

TEST_P(DriverPacing, FencesTheRunsOfASmallDiscInAWindowOnly) {
    const DriverPacingCase& c = GetParam();
    const PacedRun run = paced_openings("opengl", nullptr, c.video_drivers, disc_of_few_cells_and_present);
    ASSERT_EQ(run.renderer, "opengl");
    EXPECT_EQ(run.openings, c.openings) << "on " << run.gl_version;
}

INSTANTIATE_TEST_SUITE_P(
    X11Pacing, DriverPacing,
    ::testing::Values(DriverPacingCase{"Window", {"x11"}, {kFencedDiscOfFewCells}},
                      DriverPacingCase{"WindowAfterAPbuffer", {"offscreen", "x11"},
                                       {kOnlyThePresentFenced, kFencedDiscOfFewCells}},
                      DriverPacingCase{"PbufferAfterAWindow", {"x11", "offscreen"},
                                       {kFencedDiscOfFewCells, kOnlyThePresentFenced}}),
    [](const ::testing::TestParamInfo<DriverPacingCase>& info) { return std::string(info.param.label); });

}  // namespace
