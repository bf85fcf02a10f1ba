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

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host_library.h"

namespace {

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr int kCentreX = kWindowWidth / 2;
constexpr int kCentreY = kWindowHeight / 2;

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
void (*gl_finish)() = nullptr;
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
// functions, the frame presented outside the timing.
struct Batch {
    std::int64_t calls;
    bool presents;
};

// Presents what is queued and lets OpenGL finish drawing it, so that no rendering from
// one batch runs on into the timing of the next.
void present_and_wait() {
    SDL_RenderPresent(renderer);
    gl_finish();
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
template <typename Library, typename Direct>
void run_pair(benchmark::State& state, Library library, Direct direct, Batch batch) {
    if (batch.presents) {
        present_and_wait();
    }
    double library_ns = 0.0;
    double direct_ns = 0.0;
    bool library_first = true;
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
        const Batch batch{std::max<std::int64_t>(1, calls), true};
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
    const std::int64_t bottom = std::min<std::int64_t>(cy + radius, kWindowHeight - 1);
    const std::int64_t left = std::max<std::int64_t>(cx - radius, 0);
    const std::int64_t right = std::min<std::int64_t>(cx + radius, kWindowWidth - 1);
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

void add_disc(Pairs& pairs, std::int32_t radius) {
    std::int64_t points = 0;
    for_each_disc_cell(kCentreX, kCentreY, radius, [&points](std::int64_t, std::int64_t) { ++points; });
    const std::string label = "drawCircle r=" + std::to_string(radius);
    benchmark::AddCustomContext("points " + label, std::to_string(points));
    pairs.drawing(label, "drawCircle", ints({kCentreX, kCentreY, radius, 255, 255, 0}), Queued{points, points}, [radius] {
        SDL_Renderer* target = renderer;
        SDL_SetRenderDrawColor(target, 255, 255, 0, 255);
        for_each_disc_cell(kCentreX, kCentreY, radius, [target](std::int64_t x, std::int64_t y) {
            SDL_RenderPoint(target, static_cast<float>(x), static_cast<float>(y));
        });
    });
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
    benchmark::AddCustomContext("gl_renderer", gl_string(kGlRenderer));
    benchmark::AddCustomContext("gl_version", gl_string(kGlVersion));
    benchmark::AddCustomContext("window", std::to_string(kWindowWidth) + "x" + std::to_string(kWindowHeight));
    benchmark::AddCustomContext("commands_per_frame", std::to_string(kCommandsPerFrame));
    benchmark::AddCustomContext("points_per_frame", std::to_string(kPointsPerFrame));
    benchmark::AddCustomContext("clock_overhead_ns", std::to_string(clock_overhead_ns));
}

void open_display(const HostLibrary& library) {
    library.init();
    const TarvelValue opened =
        library.call("initSDL", {host_string("drelm bench"), host_int(kWindowWidth), host_int(kWindowHeight)});
    if (describe(opened) != "INT 0") {
        fail("initSDL answers " + describe(opened));
    }
    renderer = library_renderer();
    gl_finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    if (gl_finish == nullptr) {
        fail("no glFinish in the renderer's OpenGL context");
    }
}

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
    // SDL would turn an interrupt into a quit event, which nothing here reads, so that
    // Ctrl-C could not stop a run.
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    try {
        HostLibrary library(DRELM_LIBRARY_PATH);
        open_display(library);
        measure_clock_overhead();
        describe_setup();
        register_benchmarks(library);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "drelm_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
