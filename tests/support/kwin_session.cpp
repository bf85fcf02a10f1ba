/*
 * Drives a running compositor over two channels: a Wayland connection for the scale and the
 * pointer, a D-Bus connection for screenshots. The constructor binds the Wayland globals,
 * registers on the bus and only then sets ready_, which set_scale, move_pointer and screen check
 * before they touch either channel. Wayland requests are followed by a round trip or a dispatch
 * loop, so that kwin has handled them when a method returns successfully. A screenshot's pixels
 * travel through a pipe, while the D-Bus reply carries their size and layout.
 */
#include "kwin_session.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "fake-input-client-protocol.h"
#include "kde-output-device-v2-client-protocol.h"
#include "kde-output-management-v2-client-protocol.h"
#include "support.h"

namespace {

using namespace std::chrono_literals;

std::string state_dir() {
    const char* state = std::getenv("DRELM_KWIN_STATE");
    return state != nullptr ? state : "";
}

std::string first_line(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// Appends {key: boolean} to an a{sv} being written.
void append_option(DBusMessageIter* options, const char* key, bool value) {
    DBusMessageIter entry;
    DBusMessageIter variant;
    // libdbus reads a boolean through the pointer as a four-byte dbus_bool_t, so the address of a
    // one-byte bool would not do.
    const dbus_bool_t b = value ? TRUE : FALSE;
    dbus_message_iter_open_container(options, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, DBUS_TYPE_BOOLEAN_AS_STRING, &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &b);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(options, &entry);
}

// The unsigned numbers of an a{sv} reply that ScreenShot2 describes the image with.
struct ImageFormat {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0;
    std::uint32_t format = 0;
};

// Fields whose key is absent stay 0, as do all four when the reply does not open with an array;
// screen() turns the latter down because format 0 is outside 4 to 6.
ImageFormat read_format(DBusMessage* reply) {
    ImageFormat format;
    DBusMessageIter results;
    if (!dbus_message_iter_init(reply, &results) || dbus_message_iter_get_arg_type(&results) != DBUS_TYPE_ARRAY) {
        return format;
    }
    DBusMessageIter entry;
    for (dbus_message_iter_recurse(&results, &entry); dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&entry)) {
        DBusMessageIter pair;
        dbus_message_iter_recurse(&entry, &pair);
        const char* key = nullptr;
        dbus_message_iter_get_basic(&pair, &key);
        dbus_message_iter_next(&pair);
        DBusMessageIter variant;
        dbus_message_iter_recurse(&pair, &variant);
        // dbus_message_iter_get_basic stores as many bytes as the value's type has, and a pointer
        // for a string, so only a 32-bit number may be read into value; entries of other types are
        // passed over.
        if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_UINT32) {
            continue;
        }
        std::uint32_t value = 0;
        dbus_message_iter_get_basic(&variant, &value);
        if (std::strcmp(key, "width") == 0) {
            format.width = value;
        } else if (std::strcmp(key, "height") == 0) {
            format.height = value;
        } else if (std::strcmp(key, "stride") == 0) {
            format.stride = value;
        } else if (std::strcmp(key, "format") == 0) {
            format.format = value;
        }
    }
    return format;
}

// QImage's formats of 32-bit pixels 0xAARRGGBB in native byte order: RGB32,
// ARGB32 and ARGB32_Premultiplied. The output's pixels are opaque in each.
bool is_32_bit_rgb(std::uint32_t qimage_format) {
    return qimage_format >= 4 && qimage_format <= 6;
}

std::string read_all(int fd) {
    std::string data;
    char chunk[1 << 16];
    ssize_t got = 0;
    // Ends at end of file, which a pipe reports only after every copy of its write end is closed.
    // A read error ends it too, and screen() then notices the missing bytes by the size.
    while ((got = read(fd, chunk, sizeof chunk)) > 0) {
        data.append(chunk, static_cast<std::size_t>(got));
    }
    return data;
}

}  // namespace

std::string kwin_unusable() {
    return first_line(state_dir() + "/unusable");
}

// Called as the connection is dispatched, first in the constructor's round trip, once for each
// global kwin announces. Fake input is bound at the lower of kwin's version and 3: an offer of 4
// gives 3, an offer of 2 stays 2. Outputs beyond the eight that outputs_ holds are not bound, so
// set_scale does not reach them.
void KwinSession::global(void* data, wl_registry* registry, unsigned name, const char* interface, unsigned version) {
    auto* session = static_cast<KwinSession*>(data);
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
        // Version 3 brought absolute motion.
        session->fake_input_ = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, std::min(version, 3u)));
    } else if (std::strcmp(interface, kde_output_management_v2_interface.name) == 0) {
        session->output_management_ =
            static_cast<kde_output_management_v2*>(wl_registry_bind(registry, name, &kde_output_management_v2_interface, 1));
    } else if (std::strcmp(interface, kde_output_device_v2_interface.name) == 0 &&
               session->output_count_ < static_cast<int>(std::size(session->outputs_))) {
        // Only named in configurations: its events go unheard.
        session->outputs_[session->output_count_++] =
            static_cast<kde_output_device_v2*>(wl_registry_bind(registry, name, &kde_output_device_v2_interface, 1));
    }
}

KwinSession::KwinSession() {
    const auto bus_address = use_wayland_fixture("DRELM_KWIN_STATE", "test kwin", {"bus"});
    if (!bus_address) {
        return;
    }
    const std::string& bus = bus_address->front();
    display_ = wl_display_connect(nullptr);
    if (display_ == nullptr) {
        ADD_FAILURE() << "cannot connect to kwin's Wayland socket " << std::getenv("WAYLAND_DISPLAY");
        return;
    }
    static const wl_registry_listener listener{global, global_remove};
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &listener, this);
    // kwin announces its present globals before it answers the round trip, so the members that
    // global() fills can be checked right after it.
    wl_display_roundtrip(display_);
    if (fake_input_ == nullptr || output_management_ == nullptr || output_count_ == 0) {
        ADD_FAILURE() << "kwin offers no fake input or no output management";
        return;
    }
    // kwin 5.27 grants every client that asks; the device it adds gives the seat a pointer.
    org_kde_kwin_fake_input_authenticate(fake_input_, "drelm tests", "moving the pointer over the test windows");
    wl_display_roundtrip(display_);
    DBusError error;
    dbus_error_init(&error);
    // A private connection belongs to this object alone, so the destructor may close it, which
    // libdbus forbids for a shared one. The bus takes no other message before dbus_bus_register
    // has said hello.
    bus_ = dbus_connection_open_private(bus.c_str(), &error);
    if (bus_ == nullptr || !dbus_bus_register(bus_, &error)) {
        ADD_FAILURE() << "cannot join kwin's D-Bus session " << bus << ": " << (error.message ? error.message : "");
        dbus_error_free(&error);
        return;
    }
    ready_ = true;
}

// Also cleans up after a constructor that returned early: each connection is released if it was
// made, whether or not ready_ was set.
KwinSession::~KwinSession() {
    if (bus_ != nullptr) {
        dbus_connection_close(bus_);
        dbus_connection_unref(bus_);
    }
    if (display_ != nullptr) {
        wl_display_disconnect(display_);
    }
}

bool KwinSession::set_scale(double scale) {
    if (!ready_) {
        return false;
    }
    struct Outcome {
        int answer = 0;  // 1 applied, -1 failed
    } outcome;
    // Later versions of the protocol add events, which a configuration of version 1 is
    // never sent.
    static const kde_output_configuration_v2_listener listener = [] {
        kde_output_configuration_v2_listener events{};
        events.applied = [](void* data, kde_output_configuration_v2*) { static_cast<Outcome*>(data)->answer = 1; };
        events.failed = [](void* data, kde_output_configuration_v2*) { static_cast<Outcome*>(data)->answer = -1; };
        return events;
    }();
    kde_output_configuration_v2* configuration = kde_output_management_v2_create_configuration(output_management_);
    kde_output_configuration_v2_add_listener(configuration, &listener, &outcome);
    // All outputs go into one configuration, so a single applied or failed event answers for them
    // together. The scale is sent in steps of 1/256: 1.25 goes out as 320.
    for (int i = 0; i < output_count_; ++i) {
        kde_output_configuration_v2_scale(configuration, outputs_[i], wl_fixed_from_double(scale));
    }
    kde_output_configuration_v2_apply(configuration);
    // Blocks for events until one of the two handlers has set answer. A broken connection makes
    // the dispatch return -1, which leaves answer at 0 and is reported below like a refusal.
    while (outcome.answer == 0 && wl_display_dispatch(display_) >= 0) {
    }
    kde_output_configuration_v2_destroy(configuration);
    // Every client hears of the new scale before the next round trip of its own ends.
    wl_display_roundtrip(display_);
    if (outcome.answer != 1) {
        ADD_FAILURE() << "kwin did not apply the scale " << scale;
    }
    return outcome.answer == 1;
}

bool KwinSession::move_pointer(double x, double y) {
    if (!ready_) {
        return false;
    }
    org_kde_kwin_fake_input_pointer_motion_absolute(fake_input_, wl_fixed_from_double(x), wl_fixed_from_double(y));
    // The motion request has no answer of its own; the round trip shows that kwin has processed
    // it. A broken connection gives false without adding a test failure.
    return wl_display_roundtrip(display_) >= 0;
}

Image KwinSession::screen() {
    Image image;
    if (!ready_) {
        return image;
    }
    // kwin's D-Bus interfaces come up a moment after its Wayland socket does.
    const auto deadline = std::chrono::steady_clock::now() + scaled(std::chrono::seconds(10));
    DBusMessage* reply = nullptr;
    int pipe_ends[2] = {-1, -1};
    std::string failure;
    while (reply == nullptr) {
        // Each attempt needs a pipe of its own, because both ends of the last one are closed by
        // the time it is retried.
        if (pipe(pipe_ends) != 0) {
            ADD_FAILURE() << "no pipe for the screenshot";
            return image;
        }
        DBusMessage* call = dbus_message_new_method_call("org.kde.KWin", "/org/kde/KWin/ScreenShot2",
                                                         "org.kde.KWin.ScreenShot2", "CaptureActiveScreen");
        DBusMessageIter arguments;
        DBusMessageIter options;
        dbus_message_iter_init_append(call, &arguments);
        dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}", &options);
        append_option(&options, "native-resolution", true);
        append_option(&options, "include-cursor", false);
        dbus_message_iter_close_container(&arguments, &options);
        // The message holds a copy of the write end, and kwin its own.
        dbus_message_iter_append_basic(&arguments, DBUS_TYPE_UNIX_FD, &pipe_ends[1]);
        close(pipe_ends[1]);
        DBusError error;
        dbus_error_init(&error);
        reply = dbus_connection_send_with_reply_and_block(bus_, call, 10000 * test_time_factor(), &error);
        // Also closes the message's copy of the write end; left open, it would keep read_all
        // waiting for an end of file.
        dbus_message_unref(call);
        if (reply != nullptr) {
            break;
        }
        close(pipe_ends[0]);
        failure = error.message != nullptr ? error.message : "no answer";
        // These three errors mean that the service, object or method is not there yet, and are
        // retried every 50 ms until the deadline; another error fails at once.
        const bool not_yet = dbus_error_has_name(&error, DBUS_ERROR_SERVICE_UNKNOWN) ||
                             dbus_error_has_name(&error, DBUS_ERROR_UNKNOWN_METHOD) ||
                             dbus_error_has_name(&error, DBUS_ERROR_UNKNOWN_OBJECT);
        dbus_error_free(&error);
        if (!not_yet || std::chrono::steady_clock::now() >= deadline) {
            ADD_FAILURE() << "kwin gave no screenshot: " << failure;
            return image;
        }
        std::this_thread::sleep_for(50ms);
    }
    const ImageFormat format = read_format(reply);
    dbus_message_unref(reply);
    const std::string data = read_all(pipe_ends[0]);
    close(pipe_ends[0]);
    // Keeps the copy loop below from reading past data. For 640x480 at stride 2560, at least 2560
    // * 480 = 1228800 bytes must have come.
    if (!is_32_bit_rgb(format.format) || format.stride < 4 * format.width ||
        data.size() < static_cast<std::size_t>(format.stride) * format.height) {
        ADD_FAILURE() << "a screenshot of " << data.size() << " bytes for " << format.width << "x" << format.height
                      << " pixels of stride " << format.stride << " in QImage format " << format.format;
        return image;
    }
    image.width = static_cast<int>(format.width);
    image.height = static_cast<int>(format.height);
    image.pixels.reserve(static_cast<std::size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            std::uint32_t pixel = 0;
            // Rows start stride bytes apart, which may be more than 4 * width: with stride 2624,
            // pixel (2, 1) is at 2624 + 8 = 2632. memcpy is used because the char buffer promises
            // no alignment for a 32-bit read.
            std::memcpy(&pixel, data.data() + static_cast<std::size_t>(y) * format.stride + 4 * static_cast<std::size_t>(x),
                        sizeof pixel);
            image.pixels.push_back(pixel & 0xFFFFFF);
        }
    }
    return image;
}
