#include "present_pacing.h"

#include <SDL3/SDL_opengl.h>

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
// nothing, so there llvmpipe draws an unfenced frame while the script builds the next,
// and each scene only costs: the same frame took 1.3 to 1.4 times the SDL calls with
// every run fenced, whether or not it then waited, while other builds ran, and 1.0 with
// only its present fenced. Unfenced, llvmpipe bins the runs into its current scene until
// that reaches its own limit (some 36 MiB, at about 140 bytes a point some 250,000
// points) and then starts another, so that on a pbuffer a disc of up to this many cells,
// 2^18 (512x512, the box of a disc of radius 255), stays within about one such scene and
// is drawn in one pass after the present. A bigger disc fences and waits at every run
// there too: unfenced, the 4,194,304 points of a disc over a 2048x2048 window held two of
// those scenes at once, 75 MiB, against 11 to 25 MiB with each run waiting for the one
// before.
constexpr std::int64_t kCellsOfOneScene = std::int64_t{1} << 18;

struct Fences {
    PFNGLFENCESYNCPROC fence_sync = nullptr;
    PFNGLCLIENTWAITSYNCPROC client_wait_sync = nullptr;
    PFNGLDELETESYNCPROC delete_sync = nullptr;
    void(APIENTRY* flush)() = nullptr;
};

// Null entry points while the renderer does not draw with OpenGL or its GL has no fences.
Fences gl;
SDL_GLContext context = nullptr;
// The fence of the last handover, until a later one has waited for it.
GLsync last_handover = nullptr;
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

void wait_for_last_handover() {
    if (last_handover != nullptr) {
        gl.client_wait_sync(last_handover, GL_SYNC_FLUSH_COMMANDS_BIT, kUntilSignalled);
        gl.delete_sync(last_handover);
        last_handover = nullptr;
    }
}

// What SDL has handed to GL goes on drawing while the script builds what follows: its
// fence is waited for at the next handover. Binning the next run or frame may overlap the
// drawing of this one, so llvmpipe holds at most two handovers' scenes at a time. A wait
// flushes GL's stream and starts what was just handed over; the first handover has no
// wait, so it flushes it itself.
void fence_and_wait_for_last_handover() {
    GLsync handed_over = gl.fence_sync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (last_handover == nullptr) {
        gl.flush();
    }
    wait_for_last_handover();
    last_handover = handed_over;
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

void keep_one_present_in_flight() {
    if (gl.fence_sync == nullptr) {
        return;
    }
    SDL_FlushRenderer(renderer);
    if (paced()) {
        fence_and_wait_for_last_handover();
    }
}

void hand_over_run(std::int64_t scanned_cells) {
    SDL_FlushRenderer(renderer);
    if ((!pbuffer || scanned_cells > kCellsOfOneScene) && paced()) {
        fence_and_wait_for_last_handover();
    }
}

void stop_present_pacing() {
    // A lost display's context goes with the renderer, and its fence with it.
    if (last_handover != nullptr && !displayLost && paced()) {
        gl.delete_sync(last_handover);
    }
    last_handover = nullptr;
    gl = Fences{};
    context = nullptr;
}
