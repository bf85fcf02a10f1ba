// A host that loads the library, fails to open the display, cleans up and unloads it
// more often than SDL has thread-local keys (1024), then opens a real window on X11.
// SDL kept one key and about 9 KiB for each failed start that it was not told to quit,
// and the opening after them ended the process (BadAccess on X_GLXMakeCurrent).
#include <algorithm>

#include "child_process.h"
#include "support.h"

namespace {

// Under CTest's limit of 240 s for the test; the rounds take about 7 s, 16 s with
// sanitizers, and 50 s with sanitizers on two cores that other work shares.
constexpr auto kDeadline = std::chrono::seconds(200);

struct RoundsCase {
    const char* label;
    int rounds;
};

class FailedOpenings : public ::testing::TestWithParam<RoundsCase> {};

TEST_P(FailedOpenings, LeaveNothingThatStopsTheNextOpening) {
    ASSERT_FALSE(use_test_display().empty());
    setenv("SDL_VIDEO_DRIVER", "x11", 1);
    const RoundsCase& c = GetParam();
    const ChildOutcome child = run_program({DRELM_FAILED_OPENINGS_PATH, library_path(), std::to_string(c.rounds)}, scaled(kDeadline));
    EXPECT_EQ(child.ending, "exited 0");
    // One line for each failed opening, and the line of the program once it has drawn.
    const std::string last = "opened after " + std::to_string(c.rounds) + " failed openings\n";
    ASSERT_GE(child.report.size(), last.size()) << child.report;
    EXPECT_EQ(child.report.substr(child.report.size() - last.size()), last) << child.report.substr(child.report.rfind('\n', child.report.size() - 2));
    int failure_lines = 0;
    for (std::size_t at = 0; (at = child.report.find("SDL could not initialize! SDL Error: ", at)) != std::string::npos; ++at) {
        ++failure_lines;
    }
    EXPECT_EQ(failure_lines, c.rounds);
    EXPECT_EQ(std::count(child.report.begin(), child.report.end(), '\n'), c.rounds + 1);
}

INSTANTIATE_TEST_SUITE_P(Rounds, FailedOpenings,
                         ::testing::Values(RoundsCase{"None", 0}, RoundsCase{"MoreThanSdlHasKeys", 1100}),
                         [](const ::testing::TestParamInfo<RoundsCase>& info) { return std::string(info.param.label); });

}  // namespace
