// The GL libraries that SDL loads for a renderer, kept loaded from one opening to the next.
#pragma once

// Takes a reference of its own on each GL library that SDL has loaded and that is not held
// yet; the references go when the library is unloaded.
void keep_gl_libraries_loaded();
