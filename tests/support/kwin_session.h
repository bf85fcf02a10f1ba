// The kwin_wayland that fixtures/kwin.sh started for the tests (DRELM_KWIN_STATE): what its output
// shows, read back through its ScreenShot2 D-Bus interface in pixels, its output's scale,
// and the pointer, moved through its fake input protocol. kwin has no input device of its
// own: the pointer is there, for SDL too, while a session is connected.
#pragma once

#include <string>

#include "demo_support.h"

struct wl_display;
struct wl_registry;
struct org_kde_kwin_fake_input;
struct kde_output_management_v2;
struct kde_output_device_v2;
struct DBusConnection;

// Why the fixture's kwin cannot be used (fixtures/kwin.sh wrote it), or "" when it can.
std::string kwin_unusable();

// A Wayland client of kwin's beside SDL's, and a connection to its D-Bus session. Made in
// a test's child process before initSDL, it points SDL at the same compositor.
class KwinSession {
public:
    KwinSession();
    ~KwinSession();
    KwinSession(const KwinSession&) = delete;
    KwinSession& operator=(const KwinSession&) = delete;

    // False, with a failure added, where the connection or a protocol is missing.
    bool ready() const { return ready_; }
    // Gives every output this scale and waits until kwin has applied it.
    bool set_scale(double scale);
    // Puts the pointer at x, y in the desktop's points; kwin rounds both to whole points.
    bool move_pointer(double x, double y);
    // The whole output as it shows now, one pixel of the image to a pixel of the output;
    // an empty image, with a failure added, when kwin does not give it.
    Image screen();

private:
    static void global(void* data, wl_registry* registry, unsigned name, const char* interface, unsigned version);
    static void global_remove(void*, wl_registry*, unsigned) {}

    bool ready_ = false;
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    org_kde_kwin_fake_input* fake_input_ = nullptr;
    kde_output_management_v2* output_management_ = nullptr;
    kde_output_device_v2* outputs_[8] = {};
    int output_count_ = 0;
    DBusConnection* bus_ = nullptr;
};
