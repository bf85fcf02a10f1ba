// Runs a piece of a test in a child process with a deadline, for cases that could end or
// hang the process: a crash ends only the child, and a hang is ended by SIGKILL, which a
// hung SDL loop cannot ignore.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct ChildOutcome {
    // What the child wrote to its standard output, the report of a body below.
    std::string report;
    // "exited 0", "exited 1", "killed by signal 11", or "killed at the deadline".
    std::string ending;
};

// Forks; the child runs body with its standard output going to the parent, then exits 0.
// The test process must not have SDL's video running, since the child gets a copy of it.
ChildOutcome run_in_child(const std::function<void()>& body, std::chrono::seconds deadline);

// The same, with meanwhile run in the parent as soon as the child has started, given the
// child's process id (to send it a signal, say), before the parent waits for its end.
ChildOutcome run_in_child(const std::function<void()>& body, std::chrono::seconds deadline,
                          const std::function<void(pid_t)>& meanwhile);

// Runs a program with these arguments (argv[0] included) in a child, the same way.
ChildOutcome run_program(const std::vector<std::string>& argv, std::chrono::seconds deadline);
