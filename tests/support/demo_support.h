// Running the demo program as a child process, with every wait bounded, and reading
// the PNG files it writes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The demo, started with the given options and the test's environment; its standard
// output and standard error go to files. A demo still running when this is destroyed,
// or when the test process dies, is killed.
class DemoProcess {
public:
    explicit DemoProcess(const std::vector<std::string>& options);
    ~DemoProcess();
    DemoProcess(const DemoProcess&) = delete;
    DemoProcess& operator=(const DemoProcess&) = delete;

    // The exit status once the demo has ended within the limit (128 + N for signal N),
    // or nothing when it is still running.
    std::optional<int> wait_for_exit(std::chrono::milliseconds limit);
    // The lines the library and the demo wrote there (see drelm_lines).
    std::string out() const;
    std::string err() const;
    // Everything written to standard output, for runs that load no library and so leave
    // no other library a chance to write beside the demo.
    std::string whole_out() const;

private:
    pid_t pid_ = -1;
    bool running_ = false;
    std::string out_path_;
    std::string err_path_;
};

// A path in the test's temporary directory that no other test process uses.
std::string temporary_path(const std::string& name);

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row by row
};

// Decodes a PNG; fails the test and returns an empty image when it cannot.
Image read_png(const std::string& path);
// Expects a demo that was asked to quit to end with status 0 and print nothing, then
// returns the last frame it saved at png and removes the file.
Image last_frame_after_quit(DemoProcess& demo, const std::string& png);
std::size_t distinct_colours(const Image& image);
// The colour that most pixels of the top row have: the sky behind the demo's stars.
std::uint32_t sky_colour(const Image& image);
// What an X server started by xvfb.sh shows on its screen right now, from the XWD file in
// its state directory; fails the test and returns an empty image when it cannot.
Image read_x_screen(const std::string& state_dir);
