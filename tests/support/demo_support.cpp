/*
 * Runs the demo as a process of its own and turns pictures of it into plain pixels. Its two output
 * streams go to temporary files, which are read on request and deleted with the object. Pictures
 * come from a PNG file or from the X server's screen dump, and both end up as 0xRRGGBB values in
 * rows from the top, so the colour helpers work on either. Failures to start the demo or read a
 * picture are recorded as test failures, and the readers then return an empty image.
 */
#include "demo_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <thread>
#include <unordered_set>

#include "support.h"

namespace {

std::string file_text(const std::string& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// An XWD header field: the index-th 32-bit word, most significant byte first.
std::uint32_t xwd_field(const std::string& bytes, std::size_t index) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<std::uint8_t>(bytes[index * 4 + i]);
    }
    return value;
}

// Folds both endings into one number as a shell does: exit code 3 stays 3, and death by signal 11
// gives 139.
int exit_status(int wait_status) {
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

// Runs in the child between fork and exec, so it makes only async-signal-safe calls.
[[noreturn]] void become_demo(pid_t test, char** argv, const char* out_path, const char* err_path) {
    // A demo that hangs must not outlive a test that CTest kills for taking too long.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the test died before the prctl call, no death signal will come; the changed parent id
    // reveals that.
    if (getppid() != test) {
        _exit(127);
    }
    const char* paths[] = {out_path, err_path};
    for (int fd = 1; fd <= 2; ++fd) {
        const int file = open(paths[fd - 1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file < 0 || dup2(file, fd) < 0) {
            _exit(127);
        }
        close(file);
    }
    execv(argv[0], argv);
    _exit(127);
}

}  // namespace

// The process id keeps tests running in parallel apart; the same name used twice in one process
// gives the same path.
std::string temporary_path(const std::string& name) {
    return ::testing::TempDir() + "drelm-" + std::to_string(getpid()) + "-" + name;
}

DemoProcess::DemoProcess(const std::vector<std::string>& options)
    : out_path_(temporary_path("demo-stdout")), err_path_(temporary_path("demo-stderr")) {
    std::vector<std::string> words{DRELM_DEMO_PATH};
    words.insert(words.end(), options.begin(), options.end());
    // Built before the fork, because the child may not allocate. The pointers lead into words,
    // which must not change from here on.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const pid_t test = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        become_demo(test, argv.data(), out_path_.c_str(), err_path_.c_str());
    }
    // A failed fork leaves -1 in pid_, and kill(-1, SIGKILL) would hit every process the user may
    // signal; the flag keeps the destructor from calling it.
    running_ = pid_ > 0;
    EXPECT_TRUE(running_) << "cannot start " << argv[0];
}

DemoProcess::~DemoProcess() {
    if (running_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    unlink(out_path_.c_str());
    unlink(err_path_.c_str());
}

// Gives the status once. Empty means that the limit passed with the demo still running, or that
// there was no process left to wait for. The demo is polled before the clock is checked, so a
// limit of zero still notices one that has ended.
std::optional<int> DemoProcess::wait_for_exit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (running_) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            running_ = false;
            return exit_status(status);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

std::string DemoProcess::out() const {
    return drelm_lines(file_text(out_path_));
}

// The file as it stands, without the drelm_lines step that out() and err() apply.
std::string DemoProcess::whole_out() const {
    return file_text(out_path_);
}

std::string DemoProcess::err() const {
    return drelm_lines(file_text(err_path_));
}

Image read_png(const std::string& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        ADD_FAILURE() << "cannot read " << path << ": " << png.message;
        return {};
    }
    // Has libpng convert whatever the file holds to three bytes a pixel; the row stride of 0 below
    // means rows without padding. Bytes 255, 128, 0 become 0xFF8000.
    png.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr) == 0) {
        ADD_FAILURE() << "cannot decode " << path << ": " << png.message;
        return {};
    }
    Image image{static_cast<int>(png.width), static_cast<int>(png.height), {}};
    for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) {
        image.pixels.push_back((std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2]);
    }
    return image;
}

Image last_frame_after_quit(DemoProcess& demo, const std::string& png) {
    // A demo still running at the limit gives an empty optional, which also differs from 0. The
    // picture is read after this wait, when an ended demo can no longer be writing it.
    EXPECT_EQ(demo.wait_for_exit(scaled(std::chrono::seconds(15))), 0) << "the demo did not end on Escape";
    EXPECT_EQ(demo.out(), "");
    EXPECT_EQ(demo.err(), "");
    const Image image = read_png(png);
    unlink(png.c_str());
    return image;
}

std::size_t distinct_colours(const Image& image) {
    return std::unordered_set<std::uint32_t>(image.pixels.begin(), image.pixels.end()).size();
}

Image read_x_screen(const std::string& state_dir) {
    enum Field : std::size_t { kHeaderSize = 0, kWidth = 4, kHeight = 5, kByteOrder = 7, kBitsPerPixel = 11, kBytesPerLine = 12, kRedMask = 14, kColours = 19 };
    constexpr std::size_t kFieldCount = 25;
    constexpr std::size_t kColourEntrySize = 12;
    const std::string path = state_dir + "/Xvfb_screen0";
    const std::string bytes = file_text(path);
    // The size test comes first because xwd_field does no bounds check: 25 fields need 100 bytes.
    // The other tests admit just the pixel layout that the loop below decodes.
    if (bytes.size() < kFieldCount * 4 || xwd_field(bytes, kBitsPerPixel) != 32 || xwd_field(bytes, kByteOrder) != 0 ||
        xwd_field(bytes, kRedMask) != 0xFF0000u) {
        ADD_FAILURE() << "no XWD screen of 32-bit BGRx pixels in " << path;
        return {};
    }
    const int width = static_cast<int>(xwd_field(bytes, kWidth));
    const int height = static_cast<int>(xwd_field(bytes, kHeight));
    const std::size_t pitch = xwd_field(bytes, kBytesPerLine);
    // Pixels follow the header and the colour table. A header of 104 bytes with 256 colours puts
    // them at 104 + 256 * 12 = 3176.
    const std::size_t start = xwd_field(bytes, kHeaderSize) + xwd_field(bytes, kColours) * kColourEntrySize;
    if (bytes.size() < start + pitch * static_cast<std::size_t>(height)) {
        ADD_FAILURE() << path << " is shorter than its " << width << "x" << height << " screen";
        return {};
    }
    Image image{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Blue, green, red and an unused byte: red_mask 0xff0000 in that byte order.
            const auto* pixel = reinterpret_cast<const std::uint8_t*>(bytes.data() + start + pitch * static_cast<std::size_t>(y)) + x * 4;
            image.pixels.push_back((std::uint32_t{pixel[2]} << 16) | (std::uint32_t{pixel[1]} << 8) | pixel[0]);
        }
    }
    return image;
}

// Picks the most frequent colour of the top row, which is the first width entries of pixels. The
// map runs in ascending order and only a higher count replaces the choice, so a tie goes to the
// smaller value: 320 columns each of 0x000000 and 0x0000FF give 0x000000. An image without columns
// also gives 0.
std::uint32_t sky_colour(const Image& image) {
    std::map<std::uint32_t, int> counts;
    for (int x = 0; x < image.width; ++x) {
        ++counts[image.pixels[static_cast<std::size_t>(x)]];
    }
    std::uint32_t most = 0;
    int most_count = 0;
    for (const auto& [colour, count] : counts) {
        if (count > most_count) {
            most = colour;
            most_count = count;
        }
    }
    return most;
}
