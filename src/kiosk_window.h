// A Wayland window that a kiosk compositor maximises to its whole output: made fullscreen,
// so that the canvas can fill the output.
#pragma once

// Once the window of an opening exists, as SDL has shown it.
void fill_kiosk_output();
