// At most one handover of drawing in flight on renderers that draw with OpenGL: each
// present, and each run of a disc that SDL hands to the renderer, waits until the GL driver
// has drawn what was handed over before it.
#pragma once

// Once the renderer of an opening exists, while its GL context is still current.
void start_present_pacing();

// Right after every SDL_RenderPresent and every SDL_FlushRenderer of a disc's run.
void keep_one_handover_in_flight();

// Before the renderer is destroyed; touches no GL once the display is lost.
void stop_present_pacing();
