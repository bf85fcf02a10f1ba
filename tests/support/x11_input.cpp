#include "x11_input.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

// Last: Xlib defines macros such as None and Bool that break the headers above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "support.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kToolTimeLimit = std::chrono::seconds(5);

std::string input_display;

// The test's environment, with DISPLAY naming input_display once one is chosen.
std::vector<std::string> tool_environment() {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (input_display.empty() || std::string(*variable).rfind("DISPLAY=", 0) != 0) {
            variables.emplace_back(*variable);
        }
    }
    if (!input_display.empty()) {
        variables.push_back("DISPLAY=" + input_display);
    }
    return variables;
}

std::vector<char*> pointers_to(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

int milliseconds_left(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Reads the tool's output until it closes its end of the pipe or the deadline passes.
std::string read_until_closed(int fd, Clock::time_point deadline) {
    std::string text;
    pollfd ready{fd, POLLIN, 0};
    while (poll(&ready, 1, milliseconds_left(deadline)) > 0) {
        char buffer[512];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// The exit code, or -1 when the child did not exit normally before the deadline; a child
// still running then is killed and reaped.
int wait_for_exit(pid_t pid, Clock::time_point deadline) {
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The keycode whose first level is keysym, or 0. XKeysymToKeycode finds a key that has the
// keysym on any level, and pressing it unshifted would give another one.
KeyCode first_level_key(Display* display, KeySym keysym) {
    const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
    return keycode != 0 && XkbKeycodeToKeysym(display, keycode, 0, 0) == keysym ? keycode : 0;
}

}  // namespace

void press_keys(const std::vector<std::string>& keysyms) {
    const char* name = input_display.empty() ? nullptr : input_display.c_str();
    Display* display = XOpenDisplay(name);
    if (display == nullptr) {
        ADD_FAILURE() << "cannot open the X display " << XDisplayName(name);
        return;
    }
    // An X client that took the focus, as SDL does for its window where no window manager
    // runs, leaves it with no window when it goes: no key reaches anyone then, not even the
    // compositor whose window covers the screen, and every key test on that server fails.
    Window focus = None;
    int revert_to = 0;
    XGetInputFocus(display, &focus, &revert_to);
    EXPECT_NE(focus, static_cast<Window>(None))
        << "the X server " << DisplayString(display) << " has its keyboard focus on no window: the keys go nowhere";
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    const bool has_xtest = XTestQueryExtension(display, &event_base, &error_base, &major, &minor);
    EXPECT_TRUE(has_xtest) << "the X server has no XTEST extension";
    for (std::size_t i = 0; has_xtest && i < keysyms.size(); ++i) {
        const KeyCode keycode = first_level_key(display, XStringToKeysym(keysyms[i].c_str()));
        if (keycode == 0) {
            ADD_FAILURE() << "no key has " << keysyms[i] << " on its first level";
            break;
        }
        if (i > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        XTestFakeKeyEvent(display, keycode, True, CurrentTime);
        XTestFakeKeyEvent(display, keycode, False, CurrentTime);
        XSync(display, False);
    }
    XCloseDisplay(display);
}

void send_input_to(const std::string& x_display) {
    input_display = x_display;
}

ToolRun run_tool(const std::string& tool, const std::vector<std::string>& args) {
    std::vector<std::string> words{tool};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv = pointers_to(words);
    std::vector<std::string> variables = tool_environment();
    std::vector<char*> envp = pointers_to(variables);

    int out_pipe[2];
    if (pipe(out_pipe) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    posix_spawn_file_actions_addclose(&actions, out_pipe[1]);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, tool.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);

    ToolRun run;
    if (spawned == 0) {
        const Clock::time_point deadline = Clock::now() + scaled(kToolTimeLimit);
        run.out = read_until_closed(out_pipe[0], deadline);
        run.exit_code = wait_for_exit(pid, deadline);
    }
    close(out_pipe[0]);
    return run;
}

ToolRun run_xdotool(const std::vector<std::string>& args) {
    return run_tool("xdotool", args);
}

void xdotool(const std::vector<std::string>& args) {
    const ToolRun run = run_xdotool(args);
    std::string command = "xdotool";
    for (const std::string& arg : args) {
        command += " " + arg;
    }
    EXPECT_EQ(run.exit_code, 0) << command;
}

std::string find_mapped_window(const std::string& title) {
    // search exits with 1 while no window matches; that is an answer, not a failure.
    const ToolRun run = run_xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"});
    if (run.exit_code != 0) {
        return "";
    }
    return run.out.substr(0, run.out.find('\n'));
}
