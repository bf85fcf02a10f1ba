// The shared libraries that an opening of the display loads (SDL's GL libraries, the GL
// vendor's libraries and its driver), kept loaded from one opening to the next and for the
// rest of the process.
#pragma once

// Notes the libraries loaded before an opening.
void note_libraries_before_opening();

// Marks each library loaded since the note never to be unloaded.
void keep_libraries_of_opening();
