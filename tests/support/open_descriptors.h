// The descriptors the process has open, for tests that check that lives of the library
// leave none behind. Header-only, for programs that link nothing of the test suite.
#pragma once

#include <dirent.h>

inline int open_descriptors() {
    DIR* listing = opendir("/proc/self/fd");
    if (listing == nullptr) {
        return -1;
    }
    int count = 0;
    while (readdir(listing) != nullptr) {
        ++count;
    }
    closedir(listing);
    // ".", ".." and the listing's own descriptor.
    return count - 3;
}
