// Times launch -> first top-level window of the launched process mapped, and samples its
// resident memory a fixed time after launch, for any X program. It watches the root
// window's children itself, so no polling tool's latency is in the figure.
//
// usage: bench_startup [--settle MS] -- PROGRAM [ARGS...]
// prints: "map_ms RSS_KiB" (RSS sampled SETTLE ms after launch, default 2000)

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

long windowPid(xcb_connection_t* c, xcb_window_t w, xcb_atom_t pidAtom) {
    auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1),
                                     nullptr);
    long pid = -1;
    if (r && xcb_get_property_value_length(r) == 4)
        pid = *static_cast<uint32_t*>(xcb_get_property_value(r));
    std::free(r);
    return pid;
}

// The window itself, or under a window manager the frame it was put in, whose mapping is
// what shows the window.
bool showsWindowOf(xcb_connection_t* c, xcb_window_t w, xcb_atom_t pidAtom, pid_t pid) {
    if (windowPid(c, w, pidAtom) == pid) return true;
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    bool found = false;
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
            found = windowPid(c, children[i], pidAtom) == pid;
    }
    std::free(tree);
    return found;
}

long rssKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long value = -1;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            break;
        }
        std::getline(status, key);
    }
    return value;
}

} // namespace

int main(int argc, char** argv) {
    int settleMs = 2000;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
        if (std::strcmp(argv[i], "--settle") == 0 && i + 1 < argc) settleMs = std::atoi(argv[++i]);
    if (i + 1 >= argc) {
        std::fprintf(stderr, "usage: %s [--settle MS] -- PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    char** program = argv + i + 1;

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    xcb_flush(c);

    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        // The program's own output must not mix with the figures.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(program[0], program);
        _exit(127);
    }
    double mapMs = -1;
    const auto giveUp = start + std::chrono::seconds(30);
    while (mapMs < 0 && Clock::now() < giveUp) {
        xcb_generic_event_t* e = xcb_poll_for_event(c);
        if (!e) {
            if (xcb_connection_has_error(c) || waitpid(child, nullptr, WNOHANG) == child) break;
            pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
            poll(&fd, 1, 100);
            continue;
        }
        if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            const auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
            if (showsWindowOf(c, m->window, pidAtom, child))
                mapMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
        std::free(e);
    }
    std::this_thread::sleep_until(start + std::chrono::milliseconds(settleMs));
    const long rss = rssKiB(child);
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    xcb_disconnect(c);
    if (mapMs < 0) {
        std::fprintf(stderr, "%s never mapped a window\n", program[0]);
        return 1;
    }
    std::printf("%.1f %ld\n", mapMs, rss);
    return 0;
}
