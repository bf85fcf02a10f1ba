// The pictures in docs/pictures/ are what the library draws: each drawn again here through
// the script functions and compared, pixel for pixel, with the committed file.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "demo_support.h"
#include "pictures.h"
#include "support.h"

// Found by argument-dependent lookup, so it lives beside Picture, in the global namespace.
static void PrintTo(const Picture& picture, std::ostream* os) {
    *os << picture.name;
}

namespace {

const std::string kPictures = DRELM_PICTURES_DIR;

std::vector<TarvelValue> ints(const std::vector<std::int32_t>& values) {
    std::vector<TarvelValue> args;
    for (std::int32_t value : values) {
        args.push_back(host_int(value));
    }
    return args;
}

// The pictures that the library draws here, and those of a scaled desktop, which the
// fractional scale test checks under kwin.
std::set<std::string> table_names() {
    // A set holds each name once and in sorted order, so the two tests below compare names
    // whatever order the directory or the document gives them in.
    std::set<std::string> names;
    for (const Picture& picture : pictures()) {
        names.insert(picture.name);
    }
    for (const DesktopPicture& picture : desktop_pictures()) {
        names.insert(picture.canvas.name);
    }
    return names;
}

class PictureTest : public LibraryTest, public ::testing::WithParamInterface<Picture> {};

TEST_P(PictureTest, IsWhatTheLibraryDraws) {
    const Picture& picture = GetParam();
    open_display(picture.width, picture.height, picture.name.c_str());
    for (const PictureCall& call : picture.calls) {
        // The loop variable hides the fixture's method of the same name, hence this->. The
        // assertions after it end the test at the first call that fails or prints, before any
        // pixels are compared.
        const CallOutcome outcome = this->call(call.function.c_str(), ints(call.args));
        ASSERT_EQ(outcome.result, host_int(0)) << call.function;
        ASSERT_EQ(outcome.out + outcome.err, "") << call.function;
    }
    const Frame frame = read_frame();
    const Image image = read_png(kPictures + "/" + picture.name + ".png");
    // Both sizes must match before the loops run: they keep x / scale below the picture's width
    // and y / scale below its height.
    ASSERT_EQ(image.width, picture.width * picture.scale);
    ASSERT_EQ(image.height, picture.height * picture.scale);
    // Every pixel of the picture is its window pixel's colour, in squares of scale x scale.
    std::size_t differing = 0;
    std::ostringstream first;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Integer division maps a square of image pixels to one window pixel: at scale 2, x =
            // 6 and x = 7 both read column 3. The shift drops the frame's low byte, so 0x112233FF
            // is compared as 0x112233.
            const std::uint32_t drawn = frame.at(x / picture.scale, y / picture.scale) >> 8;
            const std::uint32_t committed = image.pixels[static_cast<std::size_t>(y) * image.width + x];
            // The count goes up only when the colours differ, and the old value is 0 just once, so
            // the message keeps the first difference in row order while counting continues.
            if (drawn != committed && differing++ == 0) {
                first << std::hex << "first at (" << std::dec << x << ", " << y << "): drawn 0x" << std::hex
                      << drawn << ", committed 0x" << committed;
            }
        }
    }
    EXPECT_EQ(differing, 0u) << first.str() << "; `cmake --build build --target pictures` draws them again";
}

INSTANTIATE_TEST_SUITE_P(Docs, PictureTest, ::testing::ValuesIn(pictures()),
                         [](const ::testing::TestParamInfo<Picture>& info) {
                             std::string name = info.param.name;
                             // GoogleTest does not accept dashes in test names. Two pictures whose
                             // names differ only in '-' against '_' would get the same test name.
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(Pictures, TheDirectoryHoldsExactlyThePicturesOfTheTable) {
    std::set<std::string> files;
    DIR* dir = opendir(kPictures.c_str());
    ASSERT_NE(dir, nullptr) << kPictures;
    for (const dirent* entry = readdir(dir); entry != nullptr; entry = readdir(dir)) {
        const std::string file = entry->d_name;
        if (file != "." && file != "..") {
            // "disc.png" becomes "disc"; any other entry keeps its full name, so a stray file
            // makes the comparison fail.
            files.insert(file.size() > 4 && file.ends_with(".png") ? file.substr(0, file.size() - 4) : file);
        }
    }
    closedir(dir);
    EXPECT_EQ(files, table_names());
}

TEST(Pictures, FunctionsMdShowsEachPictureOfTheTable) {
    std::ifstream in(kPictures + "/../functions.md");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file that could not be opened also gives empty text, and stops here.
    ASSERT_FALSE(text.empty());
    std::set<std::string> shown;
    const std::string link = "](pictures/";
    for (std::size_t at = text.find(link); at != std::string::npos; at = text.find(link, at + 1)) {
        const std::size_t name = at + link.size();
        const std::size_t end = text.find(".png)", name);
        ASSERT_NE(end, std::string::npos) << text.substr(at, 40);
        // A picture linked twice counts once.
        shown.insert(text.substr(name, end - name));
    }
    EXPECT_EQ(shown, table_names());
}

}  // namespace
