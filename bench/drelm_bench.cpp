// Each script function called as a host calls it, through the pointer that
// tarvel_get_function hands out and with a prepared argument vector, beside the same SDL
// calls made directly on the same renderer. The direct side is the limit: whatever the
// library costs above it is the host boundary.
//
// One benchmark measures both sides of a pair in alternating batches, so that both see
// the same machine: other work on it, the clock speed and the caches change between
// batches far less than between two benchmarks run one after the other. Each batch is
// timed on its own, without the presents between batches; the time that Google Benchmark
// reports for an iteration includes them and only decides how many rounds are run.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host_library.h"

namespace {

// The window of every pair, except those of a disc too big for one SDL queue, which
// run in a 2048x2048 window in a run of their own (DRELM_BENCH_SET=big-disc).
int window_width = 640;
int window_height = 480;
constexpr int kCentreX = 320;
constexpr int kCentreY = 240;
constexpr int kBigSide = 2048;
// The most points that drawCircle lets one SDL queue hold before it flushes it
// (kPointsPerFlush in src/drawing.cpp).
constexpr std::int64_t kPointsPerFlush = std::int64_t{1} << 15;

// SDL queues commands and vertices until the frame is presented. A frame of the drawing
// benchmarks holds at most this many of each, like a busy frame of a script, instead of
// growing with the iteration count. Software OpenGL then takes far longer to draw a point
// than SDL takes to queue it, so more points per frame would mostly lengthen the run.
constexpr std::int64_t kCommandsPerFrame = 4096;
constexpr std::int64_t kPointsPerFrame = 16384;
// Calls per batch of the functions that draw nothing: enough that reading the clock twice
// is lost in the batch.
constexpr std::int64_t kQueryBatch = 16384;

constexpr unsigned kGlRenderer = 0x1F01;
constexpr unsigned kGlVersion = 0x1F02;

SDL_Renderer* renderer = nullptr;
// Null for SDL's software renderer, which has drawn everything by the time
// SDL_RenderPresent returns.
void (*gl_finish)() = nullptr;
// DRELM_BENCH_SET=frames: each drawing pair is timed with the present of its frame, so
// that the renderer's drawing of the queued shapes counts too.
bool whole_frames = false;
// What timing an empty batch costs; taken off every batch.
double clock_overhead_ns = 0.0;

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what);
}

// A script call as the host makes it: the resolved pointer and an argument vector that
// the host prepared beforehand.
struct ScriptCall {
    TarvelScriptFunction function;
    std::vector<TarvelValue> args;

    TarvelValue operator()() { return function(args.data(), static_cast<int>(args.size())); }
};

// What one call of a drawing function leaves in SDL's queue.
struct Queued {
    std::int64_t commands;
    std::int64_t points;
};

// How one side of a pair is run: `calls` calls back to back, then, for the drawing
// functions, the frame presented outside the timing, or inside it for whole frames.
struct Batch {
    std::int64_t calls;
    bool presents;
    bool times_present = false;
};

// Presents what is queued and lets OpenGL finish drawing it, so that no rendering from
// one batch runs on into the timing of the next.
void present_and_wait() {
    SDL_RenderPresent(renderer);
    if (gl_finish != nullptr) {
        gl_finish();
    }
}

template <typename Call>
double raw_batch_ns(Call& call, std::int64_t calls) {
    const Clock::time_point start = Clock::now();
    for (std::int64_t i = 0; i < calls; ++i) {
        call();
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// Drawing the last frame has pushed this side's code out of the caches; one call before
// the clock starts brings it back, so that a batch measures calls and not the first
// call after a present.
template <typename Call>
double batch_ns(Call& call, const Batch& batch) {
    if (batch.times_present) {
        const Clock::time_point start = Clock::now();
        raw_batch_ns(call, batch.calls);
        present_and_wait();
        return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    }
    if (batch.presents) {
        call();
    }
    const double ns = raw_batch_ns(call, batch.calls) - clock_overhead_ns;
    if (batch.presents) {
        present_and_wait();
    }
    return std::max(ns, 0.0);
}

void measure_clock_overhead() {
    auto nothing = [] {};
    std::vector<double> samples;
    for (int i = 0; i < 1001; ++i) {
        samples.push_back(raw_batch_ns(nothing, 0));
    }
    std::nth_element(samples.begin(), samples.begin() + 500, samples.end());
    clock_overhead_ns = samples[500];
}

// Alternates which side goes first, so that neither always runs right after a present.
// library_first carries the order from one repetition to the next, for benchmarks of one
// round a repetition: the side that goes first pays for coming after other work, and a
// frame of 1,000 fills and 1,000 outlines under Wayland took 1.00 to 1.13 of the direct
// calls with the library first in every round, 0.90 to 0.92 with it second.
template <typename Library, typename Direct>
void run_pair(benchmark::State& state, Library library, Direct direct, Batch batch, bool& library_first) {
    if (batch.presents) {
        present_and_wait();
    }
    double library_ns = 0.0;
    double direct_ns = 0.0;
    for (auto _ : state) {
        double round_library = 0.0;
        double round_direct = 0.0;
        if (library_first) {
            round_library = batch_ns(library, batch);
            round_direct = batch_ns(direct, batch);
        } else {
            round_direct = batch_ns(direct, batch);
            round_library = batch_ns(library, batch);
        }
        library_first = !library_first;
        library_ns += round_library;
        direct_ns += round_direct;
    }
    const double calls = static_cast<double>(state.iterations()) * static_cast<double>(batch.calls);
    state.counters["library_ns"] = library_ns / calls;
    state.counters["sdl_ns"] = direct_ns / calls;
    state.counters["ratio"] = library_ns / direct_ns;
}

template <typename Library, typename Direct>
void run_pair(benchmark::State& state, Library library, Direct direct, Batch batch) {
    bool library_first = true;
    run_pair(state, library, direct, batch, library_first);
}

template <typename Library>
void run_alone(benchmark::State& state, Library library, Batch batch) {
    double library_ns = 0.0;
    for (auto _ : state) {
        library_ns += batch_ns(library, batch);
    }
    state.counters["library_ns"] = library_ns / (static_cast<double>(state.iterations()) * static_cast<double>(batch.calls));
}

// The pixels of a frame that starts black and then gets `draw`, read back before it is
// presented.
template <typename Draw>
std::vector<std::uint8_t> frame_of(Draw draw) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    draw();
    SDL_Surface* surface = SDL_RenderReadPixels(renderer, nullptr);
    if (surface == nullptr) {
        fail(std::string("cannot read the frame back: ") + SDL_GetError());
    }
    const auto* bytes = static_cast<const std::uint8_t*>(surface->pixels);
    std::vector<std::uint8_t> pixels(bytes, bytes + static_cast<std::size_t>(surface->pitch) * surface->h);
    SDL_DestroySurface(surface);
    present_and_wait();
    return pixels;
}

class Pairs {
public:
    explicit Pairs(const HostLibrary& library) : library_(library) {}

    // A drawing function beside its direct SDL calls. Both sides must leave the same
    // pixels, or the pair would not compare like with like.
    template <typename Direct>
    void drawing(const std::string& label, const char* name, std::vector<TarvelValue> args, Queued queued,
                 Direct direct) {
        ScriptCall call = resolved(name, std::move(args), "INT 0");
        if (frame_of(call) != frame_of(direct)) {
            fail(label + ": the library and the direct SDL calls draw different frames");
        }
        const std::int64_t calls = std::min(kCommandsPerFrame / queued.commands, kPointsPerFrame / queued.points);
        const Batch batch{std::max<std::int64_t>(1, calls), true, whole_frames};
        benchmark::internal::Benchmark* pair =
            benchmark::RegisterBenchmark(label.c_str(), [call, direct, batch](benchmark::State& state) {
                run_pair(state, call, direct, batch);
            })->UseRealTime();
        // A disc that fills a frame by itself takes OpenGL a good part of a second to draw,
        // so the default time would allow it only a round or two per repetition.
        if (batch.calls == 1) {
            pair->MinTime(2.0);
        }
    }

    // A whole frame, the drawing and its present until OpenGL has finished, timed on each
    // side. Both sides must draw the same pixels.
    template <typename Library, typename Direct>
    void whole_frame(const std::string& label, Library library, Direct direct) {
        if (frame_of(library) != frame_of(direct)) {
            fail(label + ": the two sides draw different frames");
        }
        const Batch batch{1, true, true};
        benchmark::RegisterBenchmark(label.c_str(), [library, direct, batch](benchmark::State& state) {
            run_pair(state, library, direct, batch);
        })->UseRealTime()->MinTime(2.0);
    }

    ScriptCall resolved(const char* name, std::vector<TarvelValue> args, const char* expected) {
        ScriptCall call{library_.function(name), std::move(args)};
        if (call.function == nullptr) {
            fail(std::string("the library has no function ") + name);
        }
        const std::string answer = describe(call());
        if (answer != expected) {
            fail(std::string(name) + " answers " + answer + " instead of " + expected);
        }
        return call;
    }

    // A function that draws nothing beside its direct SDL calls.
    template <typename Direct>
    void query(const std::string& label, const char* name, std::vector<TarvelValue> args, const char* expected,
               std::int64_t calls_per_batch, Direct direct) {
        ScriptCall call = resolved(name, std::move(args), expected);
        const Batch batch{calls_per_batch, false};
        benchmark::RegisterBenchmark(label.c_str(), [call, direct, batch](benchmark::State& state) {
            run_pair(state, call, direct, batch);
        })->UseRealTime();
    }

    // A function that makes no SDL call: its absolute cost is what counts.
    void alone(const std::string& label, const char* name, std::vector<TarvelValue> args, const char* expected) {
        ScriptCall call = resolved(name, std::move(args), expected);
        register_alone(label, call);
    }

    // The name lookup that a host makes before it calls a function.
    void lookup(const char* name) {
        const auto get_function = library_.get_function;
        if (get_function(name) == nullptr) {
            fail(std::string("tarvel_get_function does not find ") + name);
        }
        register_alone(std::string("tarvel_get_function ") + name,
                       [get_function, name] { benchmark::DoNotOptimize(get_function(name)); });
    }

private:
    template <typename Library>
    static void register_alone(const std::string& label, Library library) {
        const Batch batch{kQueryBatch, false};
        benchmark::RegisterBenchmark(label.c_str(), [library, batch](benchmark::State& state) {
            run_alone(state, library, batch);
        })->UseRealTime();
    }

    const HostLibrary& library_;
};

std::vector<TarvelValue> ints(std::initializer_list<std::int32_t> values) {
    std::vector<TarvelValue> args;
    for (std::int32_t value : values) {
        args.push_back(host_int(value));
    }
    return args;
}

// The cells of the disc inside the window, in the order in which drawCircle scans them.
template <typename Plot>
void for_each_disc_cell(std::int64_t cx, std::int64_t cy, std::int64_t radius, Plot plot) {
    const std::int64_t radius_squared = radius * radius;
    const std::int64_t top = std::max<std::int64_t>(cy - radius, 0);
    const std::int64_t bottom = std::min<std::int64_t>(cy + radius, window_height - 1);
    const std::int64_t left = std::max<std::int64_t>(cx - radius, 0);
    const std::int64_t right = std::min<std::int64_t>(cx + radius, window_width - 1);
    for (std::int64_t y = top; y <= bottom; ++y) {
        const std::int64_t dy = y - cy;
        for (std::int64_t x = left; x <= right; ++x) {
            const std::int64_t dx = x - cx;
            if (dx * dx + dy * dy <= radius_squared) {
                plot(x, y);
            }
        }
    }
}

// The SDL calls of drawCircle: every cell of the disc inside the window, with the queue
// handed to the renderer before each run of kPointsPerFlush points after the first, or
// never when flushes is false (as drawCircle made them before it flushed).
void plot_disc(std::int64_t cx, std::int64_t cy, std::int64_t radius, bool flushes) {
    SDL_Renderer* target = renderer;
    std::int64_t queued = 0;
    for_each_disc_cell(cx, cy, radius, [target, flushes, &queued](std::int64_t x, std::int64_t y) {
        if (flushes && queued == kPointsPerFlush) {
            SDL_FlushRenderer(target);
            queued = 0;
        }
        SDL_RenderPoint(target, static_cast<float>(x), static_cast<float>(y));
        ++queued;
    });
}

void add_disc(Pairs& pairs, std::int32_t radius) {
    std::int64_t points = 0;
    for_each_disc_cell(kCentreX, kCentreY, radius, [&points](std::int64_t, std::int64_t) { ++points; });
    const std::string label = "drawCircle r=" + std::to_string(radius);
    benchmark::AddCustomContext("points " + label, std::to_string(points));
    pairs.drawing(label, "drawCircle", ints({kCentreX, kCentreY, radius, 255, 255, 0}), Queued{points, points}, [radius] {
        SDL_SetRenderDrawColor(renderer, 255, 255, 0, 255);
        plot_disc(kCentreX, kCentreY, radius, true);
    });
}

// A disc over the whole 2048x2048 window, 4,194,304 points.
void plot_big_disc(bool flushes) {
    SDL_SetRenderDrawColor(renderer, 255, 255, 0, 255);
    plot_disc(kBigSide / 2, kBigSide / 2, INT32_MAX, flushes);
}

long status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(prefix, 0) == 0) {
            return std::stol(line.substr(prefix.size()));
        }
    }
    fail(std::string("no ") + field + " in /proc/self/status");
}

// The growth of the peak resident size over one frame drawn by `draw` and presented.
template <typename Draw>
long frame_peak_growth_kib(Draw draw) {
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = status_kib("VmRSS");
    draw();
    present_and_wait();
    return status_kib("VmHWM") - before;
}

void register_big_disc_benchmarks(const HostLibrary& library) {
    // What one frame adds to the peak resident size, measured before anything else draws
    // a big disc: after three presented frames, first bring Mesa's llvmpipe to the
    // binning memory it takes for a frame of this many points, with SDL's queue kept to
    // 16384 points; then the library's disc; then the same points without flushes, as
    // drawCircle made them before it flushed.
    ScriptCall disc{library.function("drawCircle"), ints({kBigSide / 2, kBigSide / 2, INT32_MAX, 255, 255, 0})};
    // The first presents make the display's own buffers.
    for (int frame = 0; frame < 3; ++frame) {
        frame_peak_growth_kib([] {
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
            SDL_RenderFillRect(renderer, nullptr);
        });
    }
    frame_peak_growth_kib([] {
        SDL_SetRenderDrawColor(renderer, 1, 2, 3, 255);
        for (int i = 0; i < kBigSide * kBigSide; ++i) {
            if (i % 16384 == 0) {
                SDL_FlushRenderer(renderer);
            }
            SDL_RenderPoint(renderer, static_cast<float>(i % kBigSide), static_cast<float>(i / kBigSide));
        }
    });
    const long library_kib = frame_peak_growth_kib(disc);
    const long unflushed_kib = frame_peak_growth_kib([] { plot_big_disc(false); });
    benchmark::AddCustomContext("memory drawCircle 2048x2048 (library, flushing)",
                                std::to_string(library_kib / 1024) + " MiB added by one frame");
    benchmark::AddCustomContext("memory drawCircle 2048x2048 (SDL without flushes)",
                                std::to_string(unflushed_kib / 1024) + " MiB added by one frame");

    Pairs pairs(library);
    ScriptCall call = pairs.resolved("drawCircle", disc.args, "INT 0");
    const std::int64_t points = std::int64_t{kBigSide} * kBigSide;
    benchmark::AddCustomContext("points drawCircle 2048x2048", std::to_string(points));
    pairs.drawing("drawCircle 2048x2048", "drawCircle", ints({kBigSide / 2, kBigSide / 2, INT32_MAX, 255, 255, 0}),
                  Queued{points, points}, [] { plot_big_disc(true); });
    // The flushes move part of OpenGL's work from the present into the call, so their cost
    // shows only in the whole frame.
    pairs.whole_frame("frame drawCircle 2048x2048 (vs SDL without flushes)", call, [] { plot_big_disc(false); });
}

void open_display(const HostLibrary& library);

// --- whole frames of a script (DRELM_BENCH_SET=frame-loop) ---
//
// A script's frame: a clear, a few thousand shapes, the present. The library's frame makes
// its script calls and renderFrame, which on OpenGL waits for the frame before; the direct
// frame makes the same SDL calls and SDL_RenderPresent. A batch of frames is timed with
// the wait for OpenGL to finish its last one, so that each side pays for all it drew.
constexpr std::int64_t kFramesPerBatch = 16;
// The peak resident size of a frame loop of each side, in a process of its own.
constexpr int kMemoryFrames = 1000;

struct Shape;
// The SDL calls that the library makes for a shape.
using DirectDraw = void (*)(const Shape&);

struct Shape {
    const char* function;
    std::vector<TarvelValue> args;
    DirectDraw draw_directly;
};

struct FrameWorkload {
    std::string label;
    std::vector<Shape> shapes;
};

std::vector<TarvelValue> coloured(std::initializer_list<std::int32_t> geometry, int i) {
    std::vector<TarvelValue> args = ints(geometry);
    for (std::int32_t channel : {i % 256, 255 - i % 256, (i * 7) % 256}) {
        args.push_back(host_int(channel));
    }
    return args;
}

Uint8 channel_of(const TarvelValue& value) {
    return static_cast<Uint8>(value.data.int_val);
}

float coordinate(const Shape& shape, std::size_t i) {
    return static_cast<float>(shape.args[i].data.int_val);
}

// The SDL calls that the library makes for each kind of shape: all of these lie in the
// window. The colour is set first, from the last three arguments.
void set_colour(const Shape& shape) {
    const std::size_t colour = shape.args.size() - 3;
    SDL_SetRenderDrawColor(renderer, channel_of(shape.args[colour]), channel_of(shape.args[colour + 1]),
                           channel_of(shape.args[colour + 2]), 255);
}

void point_directly(const Shape& shape) {
    set_colour(shape);
    SDL_RenderPoint(renderer, coordinate(shape, 0), coordinate(shape, 1));
}

void line_directly(const Shape& shape) {
    set_colour(shape);
    SDL_RenderLine(renderer, coordinate(shape, 0), coordinate(shape, 1), coordinate(shape, 2), coordinate(shape, 3));
}

SDL_FRect rect_of(const Shape& shape) {
    return SDL_FRect{coordinate(shape, 0), coordinate(shape, 1), coordinate(shape, 2), coordinate(shape, 3)};
}

void fill_directly(const Shape& shape) {
    set_colour(shape);
    const SDL_FRect rect = rect_of(shape);
    SDL_RenderFillRect(renderer, &rect);
}

void outline_directly(const Shape& shape) {
    set_colour(shape);
    const SDL_FRect rect = rect_of(shape);
    SDL_RenderRect(renderer, &rect);
}

void disc_directly(const Shape& shape) {
    set_colour(shape);
    plot_disc(shape.args[0].data.int_val, shape.args[1].data.int_val, shape.args[2].data.int_val, true);
}

// Shapes spread over the 640x480 window, each in its own colour; made once, since the
// registered benchmarks refer to them.
std::vector<FrameWorkload> make_frame_workloads() {
    std::vector<FrameWorkload> workloads(4);
    workloads[0].label = "frame of 10k points";
    for (int i = 0; i < 10000; ++i) {
        workloads[0].shapes.push_back({"setPixel", coloured({(i * 131) % 640, (i * 71) % 480}, i), point_directly});
    }
    workloads[1].label = "frame of 1k lines";
    for (int i = 0; i < 1000; ++i) {
        workloads[1].shapes.push_back(
            {"drawLine", coloured({(i * 37) % 640, (i * 91) % 480, (i * 53 + 100) % 640, (i * 29 + 50) % 480}, i),
             line_directly});
    }
    workloads[2].label = "frame of 1k rects and 1k outlines";
    for (int i = 0; i < 1000; ++i) {
        workloads[2].shapes.push_back(
            {"drawRect", coloured({(i * 37) % 620, (i * 53) % 465, 20, 15}, i), fill_directly});
        workloads[2].shapes.push_back(
            {"drawRectOutline", coloured({(i * 41) % 600, (i * 23) % 450, 40, 30}, i), outline_directly});
    }
    // The big disc, some 180,000 cells, is handed to the renderer in six runs.
    workloads[3].label = "frame of 50 discs r=20 and one r=240";
    workloads[3].shapes.push_back({"drawCircle", coloured({320, 240, 240}, 50), disc_directly});
    for (int i = 0; i < 50; ++i) {
        workloads[3].shapes.push_back(
            {"drawCircle", coloured({(i * 97) % 640, (i * 61) % 480, 20}, i), disc_directly});
    }
    return workloads;
}

const std::vector<FrameWorkload>& frame_workloads() {
    static const std::vector<FrameWorkload> workloads = make_frame_workloads();
    return workloads;
}

// One side of a frame: the shapes, and the present when `present` is set.
struct FrameSide {
    std::vector<ScriptCall> calls;  // empty for the direct side
    const FrameWorkload* workload;
    ScriptCall clear;
    ScriptCall render;
    bool present = true;

    void operator()() {
        if (calls.empty()) {
            SDL_SetRenderDrawColor(renderer, 0, 0, 40, 255);
            SDL_RenderClear(renderer);
            for (const Shape& shape : workload->shapes) {
                shape.draw_directly(shape);
            }
            if (present) {
                SDL_RenderPresent(renderer);
            }
            return;
        }
        clear();
        for (ScriptCall& call : calls) {
            call();
        }
        if (present) {
            render();
        }
    }
};

FrameSide frame_side(Pairs& pairs, const FrameWorkload& workload, bool library) {
    FrameSide side{{}, &workload, pairs.resolved("clearRenderer", ints({0, 0, 40}), "INT 0"),
                   pairs.resolved("renderFrame", {}, "INT 0")};
    if (library) {
        for (const Shape& shape : workload.shapes) {
            side.calls.push_back(pairs.resolved(shape.function, shape.args, "INT 0"));
        }
        // Resolving drew every shape once. Presented with the next frame, they made its
        // queue twice the workload's: a frame loop of lines peaked 35 MiB above the same
        // loop of direct calls for that alone, since SDL keeps its longest queue.
        side.render();
    }
    return side;
}

// In a child process, before the parent opens its display: the peak resident size of a
// fresh display that runs kMemoryFrames frames of the workload on one side, in KiB.
long frame_loop_peak_kib(const HostLibrary& library, std::size_t workload, bool library_side) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        fail("no pipe");
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_fds[0]);
        long peak = -1;
        try {
            open_display(library);
            Pairs pairs(library);
            FrameSide side = frame_side(pairs, frame_workloads()[workload], library_side);
            for (int frame = 0; frame < kMemoryFrames; ++frame) {
                side();
            }
            peak = status_kib("VmHWM");
        } catch (const std::exception& error) {
            std::fprintf(stderr, "drelm_bench: %s\n", error.what());
        }
        const ssize_t written = write(pipe_fds[1], &peak, sizeof peak);
        _exit(written == static_cast<ssize_t>(sizeof peak) ? 0 : 1);
    }
    close(pipe_fds[1]);
    long peak = -1;
    const ssize_t got = read(pipe_fds[0], &peak, sizeof peak);
    close(pipe_fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got != static_cast<ssize_t>(sizeof peak) || peak < 0) {
        fail("the frame loop of a child process failed");
    }
    return peak;
}

void measure_frame_loop_memory(const HostLibrary& library) {
    const std::vector<FrameWorkload>& workloads = frame_workloads();
    for (std::size_t i = 0; i < workloads.size(); ++i) {
        for (const bool library_side : {true, false}) {
            const long kib = frame_loop_peak_kib(library, i, library_side);
            benchmark::AddCustomContext("memory " + workloads[i].label + (library_side ? " (library)" : " (direct SDL)"),
                                        std::to_string(kib / 1024) + " MiB peak over " +
                                            std::to_string(kMemoryFrames) + " frames");
        }
    }
}

void register_frame_benchmarks(const HostLibrary& library) {
    Pairs pairs(library);
    for (const FrameWorkload& workload : frame_workloads()) {
        FrameSide library_frame = frame_side(pairs, workload, true);
        FrameSide direct_frame = frame_side(pairs, workload, false);
        library_frame.present = false;
        direct_frame.present = false;
        if (frame_of(library_frame) != frame_of(direct_frame)) {
            fail(workload.label + ": the library and the direct SDL calls draw different frames");
        }
        library_frame.present = true;
        direct_frame.present = true;
        const Batch batch{kFramesPerBatch, true, true};
        // One round of each side per repetition, so that the medians are those of rounds;
        // the side that goes first alternates from one repetition to the next.
        auto library_first = std::make_shared<bool>(true);
        benchmark::RegisterBenchmark(workload.label.c_str(),
                                     [library_frame, direct_frame, batch, library_first](benchmark::State& state) {
                                         run_pair(state, library_frame, direct_frame, batch, *library_first);
                                     })
            ->UseRealTime()
            ->Iterations(1);
    }
}

void drain_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
}

void register_benchmarks(const HostLibrary& library) {
    Pairs pairs(library);
    pairs.drawing("setPixel", "setPixel", ints({kCentreX, kCentreY, 255, 0, 0}), Queued{1, 1}, [] {
        SDL_SetRenderDrawColor(renderer, 255, 0, 0, 255);
        SDL_RenderPoint(renderer, 320.0f, 240.0f);
    });
    // SDL draws a line as the points of its Bresenham walk, 101 here, and an outline as
    // four such lines.
    pairs.drawing("drawLine", "drawLine", ints({100, 100, 200, 150, 0, 255, 0}), Queued{1, 101}, [] {
        SDL_SetRenderDrawColor(renderer, 0, 255, 0, 255);
        SDL_RenderLine(renderer, 100.0f, 100.0f, 200.0f, 150.0f);
    });
    // A small fill: SDL's work on this thread does not depend on the size, and OpenGL
    // then fills a frame of them quickly.
    pairs.drawing("drawRect", "drawRect", ints({100, 100, 20, 15, 0, 0, 255}), Queued{1, 4}, [] {
        SDL_SetRenderDrawColor(renderer, 0, 0, 255, 255);
        const SDL_FRect rect{100.0f, 100.0f, 20.0f, 15.0f};
        SDL_RenderFillRect(renderer, &rect);
    });
    pairs.drawing("drawRectOutline", "drawRectOutline", ints({100, 100, 200, 150, 255, 0, 255}), Queued{4, 700}, [] {
        SDL_SetRenderDrawColor(renderer, 255, 0, 255, 255);
        const SDL_FRect rect{100.0f, 100.0f, 200.0f, 150.0f};
        SDL_RenderRect(renderer, &rect);
    });
    // Far past the window. The library brings the line to the pixels of its ideal path in
    // the window, (0, 0) to (479, 479), and the rectangles to one window beyond each edge,
    // x from -640 to 1279, before SDL sees them; the direct side makes those SDL calls.
    pairs.drawing("drawLine far", "drawLine", ints({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0, 255, 0}),
                  Queued{1, 480}, [] {
                      SDL_SetRenderDrawColor(renderer, 0, 255, 0, 255);
                      SDL_RenderLine(renderer, 0.0f, 0.0f, 479.0f, 479.0f);
                  });
    pairs.drawing("drawRect far", "drawRect", ints({-1073741824, 100, INT32_MAX, 15, 0, 0, 255}), Queued{1, 4}, [] {
        SDL_SetRenderDrawColor(renderer, 0, 0, 255, 255);
        const SDL_FRect rect{-640.0f, 100.0f, 1920.0f, 15.0f};
        SDL_RenderFillRect(renderer, &rect);
    });
    pairs.drawing("drawRectOutline far", "drawRectOutline", ints({-1073741824, 100, INT32_MAX, 150, 255, 0, 255}),
                  Queued{4, 16}, [] {
                      SDL_SetRenderDrawColor(renderer, 255, 0, 255, 255);
                      const SDL_FRect rect{-640.0f, 100.0f, 1920.0f, 150.0f};
                      SDL_RenderRect(renderer, &rect);
                  });
    pairs.drawing("clearRenderer", "clearRenderer", ints({10, 20, 30}), Queued{1, 1}, [] {
        SDL_SetRenderDrawColor(renderer, 10, 20, 30, 255);
        SDL_RenderClear(renderer);
    });
    for (std::int32_t radius : {1, 10, 50, 200, 300, 30000}) {
        add_disc(pairs, radius);
    }

    pairs.query("renderFrame", "renderFrame", {}, "INT 0", 256, [] { SDL_RenderPresent(renderer); });
    pairs.query("delay 0", "delay", ints({0}), "INT 0", 64, [] { SDL_Delay(0); });
    drain_events();
    pairs.query("pollEvent (empty queue)", "pollEvent", {}, "INT -1", kQueryBatch, [] {
        SDL_Event event;
        benchmark::DoNotOptimize(SDL_PollEvent(&event));
    });
    pairs.query("getMousePos", "getMousePos", ints({0}), "INT 0", kQueryBatch, [] {
        float x = 0.0f;
        float y = 0.0f;
        benchmark::DoNotOptimize(SDL_GetMouseState(&x, &y));
    });
    pairs.alone("getWindowSize", "getWindowSize", ints({0}), "INT 640");
    pairs.alone("getLastKey", "getLastKey", {}, "INT -1");
    pairs.lookup("initSDL");
    pairs.lookup("cleanup");
}

SDL_Renderer* library_renderer() {
    int count = 0;
    SDL_Window** windows = SDL_GetWindows(&count);
    SDL_Renderer* found = windows != nullptr && count == 1 ? SDL_GetRenderer(windows[0]) : nullptr;
    SDL_free(windows);
    if (found == nullptr) {
        fail("cannot find the library's window and renderer");
    }
    return found;
}

std::string gl_string(unsigned name) {
    using GetString = const unsigned char* (*)(unsigned);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* text = get_string != nullptr ? get_string(name) : nullptr;
    return text != nullptr ? reinterpret_cast<const char*>(text) : "unknown";
}

void describe_setup() {
    const int version = SDL_GetVersion();
    benchmark::AddCustomContext("sdl_version", std::to_string(SDL_VERSIONNUM_MAJOR(version)) + "." +
                                                   std::to_string(SDL_VERSIONNUM_MINOR(version)) + "." +
                                                   std::to_string(SDL_VERSIONNUM_MICRO(version)));
    benchmark::AddCustomContext("sdl_video_driver", SDL_GetCurrentVideoDriver());
    benchmark::AddCustomContext("sdl_renderer", SDL_GetRendererName(renderer));
    if (gl_finish != nullptr) {
        benchmark::AddCustomContext("gl_renderer", gl_string(kGlRenderer));
        benchmark::AddCustomContext("gl_version", gl_string(kGlVersion));
    }
    benchmark::AddCustomContext("window", std::to_string(window_width) + "x" + std::to_string(window_height));
    benchmark::AddCustomContext("commands_per_frame", std::to_string(kCommandsPerFrame));
    benchmark::AddCustomContext("points_per_frame", std::to_string(kPointsPerFrame));
    benchmark::AddCustomContext("clock_overhead_ns", std::to_string(clock_overhead_ns));
}

void open_display(const HostLibrary& library) {
    library.init();
    const TarvelValue opened =
        library.call("initSDL", {host_string("drelm bench"), host_int(window_width), host_int(window_height)});
    if (describe(opened) != "INT 0") {
        fail("initSDL answers " + describe(opened));
    }
    renderer = library_renderer();
    if (std::strcmp(SDL_GetRendererName(renderer), SDL_SOFTWARE_RENDERER) == 0) {
        return;
    }
    gl_finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    if (gl_finish == nullptr) {
        fail("no glFinish in the renderer's OpenGL context");
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Headless unless the caller chose a video driver, such as x11 on an X server.
    setenv("SDL_VIDEO_DRIVER", "offscreen", 0);
    // SDL would turn an interrupt into a quit event, which nothing here reads, so that
    // Ctrl-C could not stop a run.
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    const char* set = std::getenv("DRELM_BENCH_SET");
    const bool big_disc = set != nullptr && std::strcmp(set, "big-disc") == 0;
    const bool frame_loop = set != nullptr && std::strcmp(set, "frame-loop") == 0;
    if (set != nullptr) {
        benchmark::AddCustomContext("bench_set", set);
    }
    whole_frames = set != nullptr && std::strcmp(set, "frames") == 0;
    if (big_disc) {
        window_width = kBigSide;
        window_height = kBigSide;
    }
    try {
        HostLibrary library(DRELM_LIBRARY_PATH);
        if (frame_loop) {
            measure_frame_loop_memory(library);
        }
        open_display(library);
        measure_clock_overhead();
        describe_setup();
        if (big_disc) {
            register_big_disc_benchmarks(library);
        } else if (frame_loop) {
            register_frame_benchmarks(library);
        } else {
            register_benchmarks(library);
        }
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "drelm_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
