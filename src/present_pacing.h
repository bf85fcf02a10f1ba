// At most one present in flight on renderers that draw with OpenGL: each present waits
// until the GL driver has drawn the frame presented before it.
#pragma once

// Once the renderer of an opening exists, while its GL context is still current.
void start_present_pacing();

// Right after every SDL_RenderPresent.
void pace_present();

// Before the renderer is destroyed; touches no GL once the display is lost.
void stop_present_pacing();
