// Starts a program on the X display and measures how long it takes until its first top-level
// window is visible: mapped, and painted, which shows as its four corner pixels no longer being
// the black of the empty screen. After a settling time it reads the program's peak and current
// resident memory, prints one line "mapped_ms=... startup_ms=... peak_rss_kib=... rss_kib=..."
// and ends the program.
// Usage: window_probe <settle-ms> <program> [arguments...]
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A field of /proc/<pid>/status in KiB ("VmHWM", "VmRSS"), or -1.
long StatusKib(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
    return -1;
}

using Clock = std::chrono::steady_clock;

// Waits for a MapNotify of a child of the root window and returns that window; 0 when the
// program ended first or nothing was mapped by the deadline.
xcb_window_t WaitForMap(xcb_connection_t* connection, pid_t child, Clock::time_point deadline)
{
    pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (Clock::now() < deadline) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            xcb_window_t window = 0;
            if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (!map->override_redirect)
                    window = map->window;
            }
            std::free(event);
            if (window != 0)
                return window;
        }
        if (xcb_connection_has_error(connection) || waitpid(child, nullptr, WNOHANG) == child)
            return 0;
        poll(&descriptor, 1, 100);
    }
    return 0;
}

// Whether the pixel (x, y) of the window is anything but black.
bool Painted(xcb_connection_t* connection, xcb_window_t window, int16_t x, int16_t y)
{
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection, xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, x, y, 1, 1, ~0u), nullptr);
    if (reply == nullptr)
        return false;
    const uint8_t* data = xcb_get_image_data(reply);
    const int length = xcb_get_image_data_length(reply);
    bool painted = false;
    for (int i = 0; i < length && i < 3; ++i)
        painted = painted || data[i] != 0;
    std::free(reply);
    return painted;
}

// Waits until the four corners of the window, 4 pixels in, are painted; false at the deadline.
bool WaitForPaint(xcb_connection_t* connection, xcb_window_t window, Clock::time_point deadline)
{
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (geometry == nullptr)
        return false;
    const int16_t right = int16_t(geometry->width - 5);
    const int16_t bottom = int16_t(geometry->height - 5);
    std::free(geometry);
    while (Clock::now() < deadline) {
        if (Painted(connection, window, 4, 4) && Painted(connection, window, right, 4) &&
            Painted(connection, window, 4, bottom) && Painted(connection, window, right, bottom))
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <settle-ms> <program> [arguments...]\n", argv[0]);
        return 2;
    }
    const int settleMs = std::atoi(argv[1]);
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "window_probe: no X display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    // A round trip, so the server watches the root window before the program starts.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));

    const auto start = Clock::now();
    const auto deadline = start + std::chrono::minutes(1);
    const pid_t child = fork();
    if (child == 0) {
        close(xcb_get_file_descriptor(connection));
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    const auto since = [start] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
    const xcb_window_t window = WaitForMap(connection, child, deadline);
    const double mappedMs = since();
    const bool painted = window != 0 && WaitForPaint(connection, window, deadline);
    const double startupMs = since();
    int code = 1;
    if (painted) {
        std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
        std::printf("mapped_ms=%.1f startup_ms=%.1f peak_rss_kib=%ld rss_kib=%ld\n", mappedMs, startupMs,
                    StatusKib(child, "VmHWM"), StatusKib(child, "VmRSS"));
        code = 0;
    } else {
        std::fprintf(stderr, "window_probe: %s showed no painted window\n", argv[2]);
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    xcb_disconnect(connection);
    return code;
}
