// The three example programs, run headless as a user runs them with --frames, and their
// last frame checked pixel by pixel against what the program should have drawn.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "child_process.h"
#include "support.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return r << 24 | g << 16 | b << 8 | 0xFF;
}

struct Run {
    std::string ending;
    std::string output;  // standard output and standard error together
    std::vector<Frame> frames;
};

Frame read_bmp(const std::filesystem::path& path) {
    Frame frame;
    SDL_Surface* loaded = SDL_LoadBMP(path.c_str());
    SDL_Surface* rgba = loaded != nullptr ? SDL_ConvertSurface(loaded, SDL_PIXELFORMAT_RGBA8888) : nullptr;
    SDL_DestroySurface(loaded);
    if (rgba == nullptr) {
        ADD_FAILURE() << "cannot read " << path << ": " << SDL_GetError();
        return frame;
    }
    frame.width = rgba->w;
    frame.height = rgba->h;
    for (int y = 0; y < rgba->h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const char*>(rgba->pixels) + y * rgba->pitch);
        frame.pixels.insert(frame.pixels.end(), row, row + rgba->w);
    }
    SDL_DestroySurface(rgba);
    return frame;
}

// Runs the program in a directory of its own with SDL's offscreen driver and software
// renderer, which together write every presented frame there as a BMP file,
// SDL_window<id>-<frame number>.bmp; returns the frames in order.
Run run_example(const std::string& program, int frames) {
    std::string directory = ::testing::TempDir() + "drelm-example-XXXXXX";
    if (mkdtemp(directory.data()) == nullptr) {
        ADD_FAILURE() << "no temporary directory";
        return {};
    }
    setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    setenv("SDL_VIDEO_OFFSCREEN_SAVE_FRAMES", "1", 1);
    const std::string count = std::to_string(frames);
    const ChildOutcome outcome = run_in_child(
        [&] {
            dup2(STDOUT_FILENO, STDERR_FILENO);
            if (chdir(directory.c_str()) == 0) {
                execl(program.c_str(), program.c_str(), "--frames", count.c_str(), nullptr);
            }
            std::printf("cannot run %s\n", program.c_str());
        },
        scaled(60s));
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());  // the frame numbers have a fixed width
    Run run{outcome.ending, outcome.report, {}};
    for (const auto& file : files) {
        run.frames.push_back(read_bmp(file));
    }
    std::filesystem::remove_all(directory);
    return run;
}

// The last frame of a run that ended well, silent, after exactly that many frames.
Frame last_frame(const std::string& program, int frames) {
    const Run run = run_example(program, frames);
    EXPECT_EQ(run.ending, "exited 0") << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.frames.size(), static_cast<std::size_t>(frames));
    return run.frames.empty() ? Frame{} : run.frames.back();
}

// How many pixels of the frame differ from the expected colours.
int wrong_pixels(const Frame& frame, const std::function<std::uint32_t(int x, int y)>& expected) {
    int wrong = 0;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            wrong += frame.at(x, y) != expected(x, y);
        }
    }
    return wrong;
}

struct BallCase {
    int frames;
    int x;  // where the ball's centre is then, worked out by hand from the program's rules
    int y;
};

class BouncingBall : public ::testing::TestWithParam<BallCase> {};

TEST_P(BouncingBall, LastFrameShowsTheWholeBallWhereItsStepsAndBouncesTookIt) {
    const BallCase c = GetParam();
    const Frame frame = last_frame(DRELM_BOUNCING_BALL, c.frames);
    ASSERT_EQ(frame.width, 320);
    ASSERT_EQ(frame.height, 240);
    EXPECT_EQ(wrong_pixels(frame, [&](int x, int y) {
        const int dx = x - c.x, dy = y - c.y;
        return dx * dx + dy * dy <= 12 * 12 ? rgb(255, 140, 0) : rgb(16, 24, 48);
    }), 0);
}

// From (60, 40) at 3 and 2 pixels a frame: after 100 frames it has turned at the right
// edge (frame 83) and at the bottom (frame 94).
INSTANTIATE_TEST_SUITE_P(Frames, BouncingBall,
                         ::testing::Values(BallCase{1, 63, 42}, BallCase{100, 252, 212}));

TEST(Paint, LastFrameShowsThePaletteWithTheFirstColourChosenOnAnEmptyCanvas) {
    const Frame frame = last_frame(DRELM_PAINT, 3);
    ASSERT_EQ(frame.width, 480);
    ASSERT_EQ(frame.height, 360);
    const std::uint32_t palette[] = {rgb(20, 20, 20), rgb(220, 40, 40), rgb(40, 160, 60), rgb(40, 80, 220),
                                     rgb(240, 200, 30)};
    EXPECT_EQ(wrong_pixels(frame, [&](int x, int y) {
        if (y >= 32 || x >= 5 * 32) {
            return rgb(250, 248, 240);
        }
        const bool on_first_outline = x < 32 && (x == 0 || x == 31 || y == 0 || y == 31);
        return on_first_outline ? rgb(255, 255, 255) : palette[x / 32];
    }), 0);
}

TEST(Life, LastFrameShowsTheFortiethGeneration) {
    // Forty generations move the glider ten cells down and to the right, and bring the
    // blinker back to its first phase; the block stays.
    const std::vector<std::pair<int, int>> alive = {
        {12, 11}, {13, 12}, {11, 13}, {12, 13}, {13, 13}, {30, 5}, {31, 5}, {32, 5},
        {30, 20}, {31, 20}, {30, 21}, {31, 21}};
    const Frame frame = last_frame(DRELM_LIFE, 41);
    ASSERT_EQ(frame.width, 320);
    ASSERT_EQ(frame.height, 240);
    EXPECT_EQ(wrong_pixels(frame, [&](int x, int y) {
        const bool in_cell = x % 8 < 7 && y % 8 < 7;
        const bool live = std::find(alive.begin(), alive.end(), std::pair{x / 8, y / 8}) != alive.end();
        return in_cell && live ? rgb(120, 230, 140) : rgb(12, 12, 20);
    }), 0);
}

}  // namespace
