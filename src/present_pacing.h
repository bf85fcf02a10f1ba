// Handovers of drawing in flight on renderers that draw with OpenGL: each present of a
// frame that drew something waits until the GL driver has drawn what was handed over
// before it (into a pbuffer, before the frame before it), and each run of a disc (on a
// pbuffer, of a disc too big for one scene of the GL driver) waits for everything handed
// over before it.
#pragma once

#include <cstdint>

// Once the renderer of an opening exists, while its GL context is still current.
void start_present_pacing();

// Right after an SDL_RenderPresent of a frame that drew something.
void pace_present();

// SDL_FlushRenderer for a run of a disc whose scan covers scanned_cells cells of the
// window; on OpenGL, then waits for the handover before it: into a window always, into a
// pbuffer for a disc of more cells than one scene of the GL driver's binning holds.
void hand_over_run(std::int64_t scanned_cells);

// Before the renderer is destroyed; touches no GL once the display is lost.
void stop_present_pacing();
