// At most one handover of drawing in flight on renderers that draw with OpenGL: each
// present of a frame that drew something, and each run of a disc that SDL hands to the
// renderer, waits until the GL driver has drawn what was handed over before it.
#pragma once

// Once the renderer of an opening exists, while its GL context is still current.
void start_present_pacing();

// Right after an SDL_RenderPresent of a frame that drew something.
void keep_one_present_in_flight();

// SDL_FlushRenderer for a disc's run of points; on OpenGL, then waits for the handover
// before it.
void hand_over_run();

// Before the renderer is destroyed; touches no GL once the display is lost.
void stop_present_pacing();
