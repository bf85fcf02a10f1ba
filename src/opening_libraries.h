// The shared libraries that an opening of the display loads (SDL's GL libraries, the GL
// vendor's libraries and its driver), kept loaded from one opening to the next.
#pragma once

// Notes the libraries loaded before an opening.
void note_libraries_before_opening();

// Takes a reference of its own on each library loaded since the note and not held yet;
// the references go when this library is unloaded.
void keep_libraries_of_opening();
