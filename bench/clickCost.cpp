// What a click on a period button costs the running program, measured from outside on its X
// display: how long until the window answers, and how long until the change is in the file.
// Used by bench/click-cost.sh.
//
//   bench_click_cost <window title> <settings file> <clicks> [<client x> <client y>]
//
// The window is found by its title (_NET_WM_NAME). Each click is a button press at the centre
// of the period button 巳 and, a moment later, its release, sent through XTest; the clock starts
// when the X server has taken the release (XSync). The click's handler runs at the release.
// "Answers" is the window's answer to the window manager's question whether it still responds
// (_NET_WM_PING), asked as soon as the button has repainted after the release (XDamage): Qt
// repaints a released button before it calls the click's handler, Wine once the handler is done,
// so the question comes while the handler runs or after it, and is answered only when the
// window's thread is free again. "In the file" is the rename that puts the new settings file in
// place (inotify on its folder). Clicks alternate between selecting and deselecting, so each one
// changes the file; a pause between them lets everything settle. The client origin is where the
// window's client area lies in its X window: 0 0 for a window the window manager frames, 3 22 for
// the Windows program whose frame Wine draws itself. Times are CLOCK_MONOTONIC. Prints one line per
// click, then the medians and maxima.
#include "bench/xWindows.h"

#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

double nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

Window findWindow(Display* d, Window under, const std::string& title) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, under, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
            nameOf(d, children[i]) == title) {
            found = children[i];
        } else {
            found = findWindow(d, children[i], title);
        }
    }
    if (children) XFree(children);
    return found;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 6) {
        std::fprintf(stderr, "usage: %s <title> <settings file> <clicks> [<client x> <client y>]\n",
                     argv[0]);
        return 2;
    }
    const std::string title = argv[1];
    const std::string settings = argv[2];
    const int clicks = std::atoi(argv[3]);
    const int originX = argc == 6 ? std::atoi(argv[4]) : 0;
    const int originY = argc == 6 ? std::atoi(argv[5]) : 0;
    const std::size_t slash = settings.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : settings.substr(0, slash);
    const std::string fileName = slash == std::string::npos ? settings : settings.substr(slash + 1);

    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);
    int damageEvent = 0, damageError = 0, xtestEvent = 0, xtestError = 0, major = 0, minor = 0;
    if (!XDamageQueryExtension(d, &damageEvent, &damageError) ||
        !XTestQueryExtension(d, &xtestEvent, &xtestError, &major, &minor)) {
        std::fprintf(stderr, "the display has no XDamage or XTest\n");
        return 1;
    }
    Window window = 0;
    for (int i = 0; i < 1200 && !window; ++i) {
        window = findWindow(d, DefaultRootWindow(d), title);
        if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!window) {
        std::fprintf(stderr, "no window titled %s\n", title.c_str());
        return 1;
    }
    XDamageCreate(d, window, XDamageReportRawRectangles);
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
    {
        Atom* list = nullptr;
        int count = 0;
        bool answers = false;
        if (XGetWMProtocols(d, window, &list, &count)) {
            answers = std::find(list, list + count, ping) != list + count;
            XFree(list);
        }
        if (!answers) {
            std::fprintf(stderr, "the window does not answer _NET_WM_PING\n");
            return 1;
        }
    }
    // The answer goes to the root window.
    XSelectInput(d, DefaultRootWindow(d), StructureNotifyMask | SubstructureNotifyMask);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
        std::fprintf(stderr, "cannot watch %s\n", folder.c_str());
        return 1;
    }

    // 巳, the second period button: 30 x 30 at (86, 37) in the client area.
    const int left = originX + 86, top = originY + 37, size = 30;
    std::vector<double> answers, written;
    for (int click = 1; click <= clicks; ++click) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
        }
        char buffer[4096];
        while (read(watch, buffer, sizeof buffer) > 0) {
        }
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(d, window, DefaultRootWindow(d), left + size / 2, top + size / 2, &x,
                              &y, &child);
        XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XSync(d, False);
        // The press repaints the button (a pressed look) too: that is not the click's answer.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
        }
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XSync(d, False);
        const double start = nowMs();
        std::optional<double> answered, inFile;
        bool asked = false;
        const long question = click;
        while ((!answered || !inFile) && nowMs() - start < 10000) {
            pollfd fds[] = {{ConnectionNumber(d), POLLIN, 0}, {watch, POLLIN, 0}};
            if (!XPending(d)) poll(fds, 2, 100);
            while (XPending(d)) {
                XEvent e;
                XNextEvent(d, &e);
                if (e.type == ClientMessage && e.xclient.message_type == protocols &&
                    static_cast<Atom>(e.xclient.data.l[0]) == ping &&
                    e.xclient.data.l[1] == question && asked && !answered) {
                    answered = nowMs() - start;
                }
                if (e.type != damageEvent + XDamageNotify || asked) continue;
                const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(e);
                const XRectangle& a = damage.area;
                if (a.x < left + size && left < a.x + a.width && a.y < top + size &&
                    top < a.y + a.height) {
                    XEvent q{};
                    q.xclient.type = ClientMessage;
                    q.xclient.window = window;
                    q.xclient.message_type = protocols;
                    q.xclient.format = 32;
                    q.xclient.data.l[0] = static_cast<long>(ping);
                    q.xclient.data.l[1] = question; // the time stamp, here the click's number
                    q.xclient.data.l[2] = static_cast<long>(window);
                    XSendEvent(d, window, False, NoEventMask, &q);
                    XFlush(d);
                    asked = true;
                }
            }
            ssize_t n;
            while ((n = read(watch, buffer, sizeof buffer)) > 0) {
                for (char* p = buffer; p < buffer + n;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(p);
                    if (event->len && fileName == event->name && !inFile) inFile = nowMs() - start;
                    p += sizeof(inotify_event) + event->len;
                }
            }
        }
        if (!answered || !inFile) {
            std::fprintf(stderr, "click %d: no %s within 10 s\n", click,
                         answered ? "new settings file"
                         : asked  ? "answer to _NET_WM_PING"
                                  : "repaint of the button");
            return 1;
        }
        answers.push_back(*answered);
        written.push_back(*inFile);
        std::printf("click %d: window answers after %.1f ms, change in the file after %.1f ms\n",
                    click, *answered, *inFile);
        std::fflush(stdout);
    }
    std::printf("window answers: median %.1f ms, max %.1f ms; in the file: median %.1f ms, max "
                "%.1f ms\n",
                median(answers), *std::max_element(answers.begin(), answers.end()), median(written),
                *std::max_element(written.begin(), written.end()));
    close(watch);
    XCloseDisplay(d);
    return 0;
}
