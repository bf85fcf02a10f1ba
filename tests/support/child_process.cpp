/*
 * Runs a function or program in a forked child and reports what it printed and how it ended. The
 * child's standard output is a pipe, which the parent drains until it closes; only then does it
 * wait for the exit status, since a child blocked on a full pipe would never exit. Both steps
 * share one deadline, and a child that misses it is killed and reaped. Standard error is not
 * redirected.
 */
#include "child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

// Reads the pipe until the child closes it or the deadline passes; true when it closed.
bool read_until_closed(int fd, Clock::time_point end, std::string& text) {
    char buffer[4096];
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        // Whole milliseconds only: with 0.5 ms left the count is 0 and the time is up. Text read
        // so far stays in the string.
        if (left <= 0) {
            return false;
        }
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left)) <= 0) {
            continue;
        }
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            return true;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// True, with the child's status, when it ended before the deadline.
bool wait_until(pid_t child, Clock::time_point end, int& status) {
    // Status is asked for before the clock, so a child that has already ended counts even when the
    // deadline has just passed.
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (Clock::now() >= end) {
            return false;
        }
        usleep(1000);
    }
    return true;
}

std::string describe_ending(int status) {
    if (WIFEXITED(status)) {
        return "exited " + std::to_string(WEXITSTATUS(status));
    }
    return "killed by signal " + std::to_string(WTERMSIG(status));
}

}  // namespace

ChildOutcome run_in_child(const std::function<void()>& body, std::chrono::seconds deadline) {
    return run_in_child(body, deadline, [](pid_t) {});
}

ChildOutcome run_in_child(const std::function<void()>& body, std::chrono::seconds deadline,
                          const std::function<void(pid_t)>& meanwhile) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        return {"", "no pipe"};
    }
    // Otherwise the child would inherit the buffered text and its own flush would add it to the
    // report.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        return {"", "no child"};
    }
    if (child == 0) {
        close(pipe_fds[0]);
        dup2(pipe_fds[1], STDOUT_FILENO);
        close(pipe_fds[1]);
        body();
        std::fflush(stdout);
        // Skips the exit handlers and static destructors, which belong to the test process the
        // child was copied from.
        _exit(0);
    }
    // While the parent held a write end, the pipe would never read as closed and every run would
    // last until the deadline.
    close(pipe_fds[1]);
    const Clock::time_point end = Clock::now() + deadline;
    meanwhile(child);
    ChildOutcome outcome;
    int status = 0;
    const bool ended = read_until_closed(pipe_fds[0], end, outcome.report) && wait_until(child, end, status);
    close(pipe_fds[0]);
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    outcome.ending = ended ? describe_ending(status) : "killed at the deadline";
    return outcome;
}

ChildOutcome run_program(const std::vector<std::string>& argv, std::chrono::seconds deadline) {
    return run_in_child(
        [&argv] {
            std::vector<char*> pointers;
            for (const std::string& arg : argv) {
                pointers.push_back(const_cast<char*>(arg.c_str()));
            }
            pointers.push_back(nullptr);
            // Returns only on failure; the message then becomes the report and the ending reads
            // "exited 127".
            execv(pointers[0], pointers.data());
            std::printf("cannot run %s\n", pointers[0]);
            std::fflush(stdout);
            _exit(127);
        },
        deadline);
}
