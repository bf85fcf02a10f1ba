#include "present_pacing.h"

#include <SDL3/SDL_opengl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "display_state.h"
#include "x11_connection.h"

namespace {

// Nothing ever makes the calling thread wait for a GL driver that draws on the CPU when
// its swap shows nothing: SDL's offscreen driver draws into an EGL pbuffer, whose swap
// does nothing, and SDL_RENDER_VSYNC does not help, since EGL accepts a swap interval for
// a pbuffer and SDL then never simulates one. Mesa's llvmpipe bins each frame into a scene
// of its own (some 36 MiB) and hands it to its rasterizer threads, and while the calling
// thread outruns them it keeps several scenes alive: a loop of small frames at 320x240
// reached 169 to 500 MiB resident from run to run on two cores, as the scheduler decided,
// against 93 MiB with SDL's software renderer. To see it, run such a loop of a few
// thousand frames on the offscreen driver under `taskset -c 0,1` and read VmHWM.
// A fence marks each handover of drawing to GL, and the next handover waits for it. The
// fence waits only for drawing the script asked for, and llvmpipe itself blocks the same
// way once its scenes run out, so the wait has no limit of its own (the largest timeout,
// which drivers take as none).
constexpr GLuint64 kUntilSignalled = ~GLuint64{0};

// A fence splits llvmpipe's binning: what was handed over before it becomes a scene of
// its own, which its threads draw while the next one is binned. Into a window that pays:
// the swap there waits until the frame is drawn, to hand it to the display server, and
// without fences llvmpipe's threads would draw the whole frame during that wait; with a
// fence at every run of a disc, a frame of 50 discs of radius 20 and one of 240 at
// 640x480 (some 240,000 points, its big disc handed over in six runs) took 0.65 to 0.90
// of the same SDL calls under X11 and Wayland on two cores. A pbuffer's swap waits for
// nothing, so there llvmpipe draws an unfenced frame while the script builds the next:
// with two frames in flight, that frame took 0.95 to 1.02 of the SDL calls with its big
// disc unfenced, and 0.93 to 1.25 with every run fenced, the worst while other builds ran,
// and unfenced it peaked at 170 MiB over its frame loop against 114 MiB fenced and 175 MiB
// for the SDL calls. Unfenced, llvmpipe bins the runs into its current scene until that
// reaches its own limit and then starts another: the peak over one unfenced disc that
// fills a window grew with its points up to some 255,000 (a window of 505x505) and no
// further, which is what one scene holds here. A disc of up to this many cells, a little
// less, stays within one scene with room for the rest of a frame, and is drawn in one pass
// after the present, as the same SDL calls are. A bigger disc fences and waits at every
// run there too: one over a whole 512x512 window (2^18 points) took 20.5 ms a frame
// unfenced against 17.4 ms fenced and peaked at 168 against 104 MiB over 300 frames, and
// the 4,194,304 points of a disc over a 2048x2048 window held two scenes at once, 75 MiB,
// against 11 to 25 MiB with each run waiting for the one before.
constexpr std::int64_t kCellsOfOneScene = (std::int64_t{1} << 18) - (std::int64_t{1} << 14);  // 245,760

// Frames that the script presents into a pbuffer go on drawing two at a time. With only
// the one before in flight at each present, a frame of 1,000 lines (261,708 points, more
// than one scene of llvmpipe's binning) took 1.02 to 1.16 of the same SDL calls on two
// cores, and 19 ms a frame where it took 13 ms with glibc's heap trimming turned off
// (GLIBC_TUNABLES=glibc.malloc.trim_threshold=268435456): llvmpipe frees a scene's blocks
// of 64 KiB when it takes the scene again for the next one, and with every older frame
// drawn by then, those blocks were often the top of the heap, which glibc gives back to
// the kernel, so the next scene took them again page by page, some 3,800 page faults a
// frame against 800 for the direct calls. To see it, count the page faults (perf stat -e
// page-faults) of such a loop on the offscreen driver under `taskset -c 0,1`. With two
// frames in flight the same frames took 0.87 to 1.01 of the direct calls and peaked at
// 240 to 275 MiB (one frame in flight: 203 MiB; the direct calls: 204 to 2,365 MiB).
// Into a window the swap waits until the frame is drawn, so there the frame before is
// always done.
constexpr std::size_t kPresentsInFlightOnPbuffer = 2;

struct Fences {
    PFNGLFENCESYNCPROC fence_sync = nullptr;
    PFNGLCLIENTWAITSYNCPROC client_wait_sync = nullptr;
    PFNGLDELETESYNCPROC delete_sync = nullptr;
    void(APIENTRY* flush)() = nullptr;
};

// Null entry points while the renderer does not draw with OpenGL or its GL has no fences.
Fences gl;
SDL_GLContext context = nullptr;
// The fences of the handovers that a later one has not waited for yet, oldest first.
std::array<GLsync, kPresentsInFlightOnPbuffer> in_flight{};
std::size_t handovers_in_flight = 0;
// Whether the renderer draws into a pbuffer, SDL's offscreen driver, rather than a window.
bool pbuffer = false;

bool draws_with_gl() {
    const char* name = SDL_GetRendererName(renderer);
    return name != nullptr && (std::strcmp(name, "opengl") == 0 || std::strcmp(name, "opengles2") == 0);
}

// Fences came with OpenGL 3.2 and OpenGL ES 3.0. The version string starts with the
// version, after "OpenGL ES " on ES.
bool gl_has_fences() {
    using GetString = const GLubyte* (*)(GLenum);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const char* version = get_string != nullptr ? reinterpret_cast<const char*>(get_string(GL_VERSION)) : nullptr;
    if (version == nullptr) {
        return false;
    }
    constexpr char kEs[] = "OpenGL ES ";
    const bool es = std::strncmp(version, kEs, sizeof kEs - 1) == 0;
    int major = 0;
    int minor = 0;
    if (std::sscanf(es ? version + sizeof kEs - 1 : version, "%d.%d", &major, &minor) != 2) {
        return false;
    }
    return es ? major >= 3 : major > 3 || (major == 3 && minor >= 2);
}

// GL may be touched directly only in the renderer's own context, which SDL has made
// current for its own drawing and presenting.
bool paced() {
    return gl.fence_sync != nullptr && SDL_GL_GetCurrentContext() == context;
}

void wait_for_oldest_handover() {
    gl.client_wait_sync(in_flight[0], GL_SYNC_FLUSH_COMMANDS_BIT, kUntilSignalled);
    gl.delete_sync(in_flight[0]);
    std::copy(in_flight.begin() + 1, in_flight.end(), in_flight.begin());
    in_flight.back() = nullptr;
    --handovers_in_flight;
}

// What SDL has handed to GL goes on drawing while the script builds what follows: its
// fence is waited for at a later handover, once more than `earlier` handovers before it
// would still be drawing. Binning the next run or frame may overlap the drawing of those,
// so llvmpipe holds at most earlier + 2 handovers' scenes at a time. A wait flushes GL's
// stream and starts what was just handed over; a handover without a wait flushes it
// itself.
void fence_handover(std::size_t earlier) {
    GLsync handed_over = gl.fence_sync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (handovers_in_flight <= earlier) {
        gl.flush();
    }
    while (handovers_in_flight > earlier) {
        wait_for_oldest_handover();
    }
    in_flight[handovers_in_flight++] = handed_over;
}

}  // namespace

void start_present_pacing() {
    if (!draws_with_gl()) {
        return;
    }
    pbuffer = video_driver_is("offscreen");
    SDL_FlushRenderer(renderer);
    context = SDL_GL_GetCurrentContext();
    if (context == nullptr || !gl_has_fences()) {
        context = nullptr;
        return;
    }
    gl.fence_sync = reinterpret_cast<PFNGLFENCESYNCPROC>(SDL_GL_GetProcAddress("glFenceSync"));
    gl.client_wait_sync = reinterpret_cast<PFNGLCLIENTWAITSYNCPROC>(SDL_GL_GetProcAddress("glClientWaitSync"));
    gl.delete_sync = reinterpret_cast<PFNGLDELETESYNCPROC>(SDL_GL_GetProcAddress("glDeleteSync"));
    gl.flush = reinterpret_cast<void(APIENTRY*)()>(SDL_GL_GetProcAddress("glFlush"));
    if (gl.fence_sync == nullptr || gl.client_wait_sync == nullptr || gl.delete_sync == nullptr ||
        gl.flush == nullptr) {
        gl = Fences{};
        context = nullptr;
    }
}

void pace_present() {
    if (gl.fence_sync == nullptr) {
        return;
    }
    SDL_FlushRenderer(renderer);
    if (paced()) {
        fence_handover(pbuffer ? kPresentsInFlightOnPbuffer - 1 : 0);
    }
}

void hand_over_run(std::int64_t scanned_cells) {
    SDL_FlushRenderer(renderer);
    if ((!pbuffer || scanned_cells > kCellsOfOneScene) && paced()) {
        fence_handover(0);
    }
}

void stop_present_pacing() {
    // A lost display's context goes with the renderer, and its fences with it.
    if (!displayLost && paced()) {
        for (std::size_t i = 0; i < handovers_in_flight; ++i) {
            gl.delete_sync(in_flight[i]);
        }
    }
    in_flight = {};
    handovers_in_flight = 0;
    gl = Fences{};
    context = nullptr;
}
