// The registry behind the four entry points, reached through a freshly loaded library.
#include <SDL3/SDL.h>
#include <dlfcn.h>
#include <stdlib.h>

#include "support.h"

namespace {

// Names are copied into strings because the next get_functions call rebuilds the array they are
// read from. The element count includes the null terminator, so an empty registry gives 1.
std::vector<std::string> listing(const HostLibrary& lib, std::size_t* elements = nullptr) {
    std::vector<std::string> names;
    const char** list = lib.get_functions();
    std::size_t i = 0;
    for (; list[i] != nullptr; ++i) {
        names.emplace_back(list[i]);
    }
    if (elements != nullptr) {
        *elements = i + 1;
    }
    return names;
}

// GoogleTest builds a new fixture for each test, so every test loads the library itself and starts
// before any init.
class Registry : public ::testing::Test {
protected:
    HostLibrary lib{library_path()};
};

TEST_F(Registry, BeforeInitNothingIsListedOrFound) {
    std::size_t elements = 0;
    EXPECT_EQ(listing(lib, &elements), std::vector<std::string>{});
    EXPECT_EQ(elements, 1u);
    EXPECT_EQ(lib.get_function("initSDL"), nullptr);
    EXPECT_EQ(lib.get_function(nullptr), nullptr);
}

TEST_F(Registry, InitListsEveryFunctionInOrderWithATerminator) {
    lib.init();
    std::size_t elements = 0;
    const std::vector<std::string> names = listing(lib, &elements);
    ASSERT_EQ(names.size(), 14u);
    EXPECT_EQ(elements, 15u);
    EXPECT_EQ(names, (std::vector<std::string>{"initSDL", "renderFrame", "pollEvent", "getLastKey", "getMousePos",
                                               "clearRenderer", "setPixel", "drawLine", "drawRect", "drawRectOutline",
                                               "drawCircle", "getWindowSize", "delay", "cleanup"}));
}

TEST_F(Registry, LookupsMatchWholeNamesExactly) {
    lib.init();
    for (const std::string& name : listing(lib)) {
        EXPECT_NE(lib.get_function(name.c_str()), nullptr) << name;
    }
    // The misses cover changed case, a blank at either end, a prefix, a longer name, the empty
    // string and a qualified name.
    for (const char* miss : {"initsdl", "INITSDL", "initSDL ", " initSDL", "init", "initSDLx", "", "drelm:initSDL"}) {
        EXPECT_EQ(lib.get_function(miss), nullptr) << '"' << miss << '"';
    }
    EXPECT_EQ(lib.get_function(nullptr), nullptr);
    // A lookup that gave one pointer for every known name would pass the loop above but fail here.
    EXPECT_NE(lib.get_function("initSDL"), lib.get_function("cleanup"));
}

TEST_F(Registry, ListingIsRebuiltInPlaceByEveryCall) {
    lib.init();
    const char** first = lib.get_functions();
    // listing calls get_functions too, so the array has been rebuilt twice by the time the two
    // addresses are compared.
    const std::vector<std::string> before = listing(lib);
    const char** second = lib.get_functions();
    EXPECT_EQ(first, second);
    EXPECT_EQ(listing(lib), before);
}

// Init appends without looking for duplicates: 14 names twice and one terminator make 29 elements.
TEST_F(Registry, SecondInitDoublesTheListingAndKeepsLookups) {
    lib.init();
    std::vector<void*> pointers;
    const std::vector<std::string> once = listing(lib);
    for (const std::string& name : once) {
        // Taken before the second init, so that the loop at the end can show that the repeated
        // entries leave each lookup's answer unchanged.
        pointers.push_back(lib.get_function(name.c_str()));
    }
    lib.init();
    std::size_t elements = 0;
    std::vector<std::string> twice = listing(lib, &elements);
    EXPECT_EQ(elements, 29u);
    std::vector<std::string> expected = once;
    expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(twice, expected);
    for (std::size_t i = 0; i < once.size(); ++i) {
        EXPECT_EQ(lib.get_function(once[i].c_str()), pointers[i]) << once[i];
    }
}

TEST_F(Registry, LibraryCleanupIsSilentAndKeepsTheRegistry) {
    CapturedOutput output;
    // Cleanup has to be harmless before any init, and also when it runs twice in a row, as below.
    lib.lib_cleanup();
    lib.init();
    const std::vector<std::string> names = listing(lib);
    lib.lib_cleanup();
    lib.lib_cleanup();
    EXPECT_EQ(listing(lib), names);
    EXPECT_NE(lib.get_function("initSDL"), nullptr);
    EXPECT_EQ(output.out(), "");
    EXPECT_EQ(output.err(), "");
}

// A host that unloads the library with the script's window still open: tarvel_lib_cleanup
// closes it, and the library loaded again opens a window of its own.
TEST(Reloading, AWindowLeftOpenIsClosedAndTheLibraryLoadsAgain) {
    // Set before the library opens a window, so that SDL needs no display server; the 1 replaces a
    // value already in the environment.
    setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
    for (int life = 0; life < 2; ++life) {
        CapturedOutput output;
        HostLibrary lib(library_path());
        lib.init();
        // The width is 40 in the first life and 41 in the second, so a width kept from the earlier
        // window would show in getWindowSize.
        ASSERT_EQ(lib.call("initSDL", {host_string("left open"), host_int(40 + life), host_int(30)}), host_int(0))
            << output.out();
        EXPECT_EQ(lib.call("getWindowSize", {host_int(0)}), host_int(40 + life));
        EXPECT_EQ(lib.call("renderFrame"), host_int(0));
        lib.lib_cleanup();
        // The script's own cleanup is never called here, so shutting down SDL's video is left to
        // lib_cleanup.
        EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "life " << life;
        EXPECT_EQ(output.out() + output.err(), "") << "life " << life;
    }  // ~HostLibrary: tarvel_lib_cleanup again, then dlclose
}

// dlsym gives null for a name it cannot find. initSDL is tried both plain and in its mangled C++
// form, since a C++ function would be exported under the latter.
TEST_F(Registry, EntryPointsAreTheOnlyExportedSymbols) {
    for (const char* hidden : {"tarvel_lib_registry", "window", "renderer", "event", "width", "height", "hasRunInit",
                               "initSDL", "_Z7initSDLP11TarvelValuei", "clamp"}) {
        EXPECT_EQ(dlsym(lib.handle(), hidden), nullptr) << hidden;
    }
}

}  // namespace
