// Watches what a player shows on the X server, the same way for any player: it launches
// the program, finds the window its picture is drawn in, reads a few of that window's
// pixels every couple of milliseconds and decodes the frame number the clip carries
// there (16 cells, yellow for a one bit and blue for a zero, in the picture's top half,
// made by make_clips.sh). So the first frame, a seek's picture and every later frame are
// seen on the screen, not taken from the player's word.
//
// usage: bench_viewer [OPTIONS] -- PROGRAM [ARGS...]
//   --clip WxH        the clip's size, to find the picture inside a letterboxed window
//   --fps N           the clip's frame rate (25)
//   --area            end once the first frame shows and the layout has settled (2 s)
//   --memory-after MS sample resident memory MS after the first frame
//   --rights K        then press Right K times, each after --right-gap MS (1500), timing
//                     each press to the first picture at least 3 s further on
//   --hold MS         then watch playback for MS: CPU time used, frames seen and missed,
//                     resident memory half-way
//   --smaps FILE      copy /proc/PID/smaps to FILE when memory is sampled
// prints "key value..." lines: map_ms (a top-level window of the program first viewable),
// first_ms, first_cpu_ms (CPU time used by then), area (the picture window's size), memory
// (rss anon file shared KiB), right_ms, cpu_s, frames (seen missing).

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int Columns = 8;
constexpr int Rows = 2;
constexpr std::uint32_t RightKeysym = 0xff53;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

template <typename Reply> struct Freed {
    Reply* r;
    explicit Freed(Reply* reply) : r(reply) {}
    ~Freed() { std::free(r); }
    Freed(const Freed&) = delete;
    Freed& operator=(const Freed&) = delete;
    Reply* operator->() const { return r; }
    explicit operator bool() const { return r != nullptr; }
};

class Screen {
  public:
    Screen() : m_c(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(m_c)) {
            std::fprintf(stderr, "no X display\n");
            std::exit(2);
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        const char name[] = "_NET_WM_PID";
        Freed<xcb_intern_atom_reply_t> a(
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, sizeof name - 1, name), nullptr));
        m_pidAtom = a ? a->atom : xcb_atom_t(XCB_ATOM_NONE);
        m_right = keycode(RightKeysym);
    }
    ~Screen() { xcb_disconnect(m_c); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // The window the player's picture goes to: a child window of its own (a native video
    // area inside a main window) when it has one, else its largest top-level window.
    struct Found {
        xcb_window_t window = XCB_WINDOW_NONE;
        xcb_window_t topLevel = XCB_WINDOW_NONE;
    };
    // The program's top-level windows are looked for anew at most every 200 ms: a walk
    // over every window manager frame takes hundreds of round trips.
    Found pictureWindow(pid_t pid) {
        if (m_clients.empty() || Clock::now() - m_clientsAt > 200ms) {
            m_clients.clear();
            findClients(m_root, pid, 0, m_clients);
            m_clientsAt = Clock::now();
        }
        const std::vector<xcb_window_t>& clients = m_clients;
        Found best;
        long bestArea = 0;
        bool bestIsChild = false;
        for (xcb_window_t client : clients) {
            if (!viewable(client)) continue;
            std::vector<xcb_window_t> inside;
            descendants(client, inside);
            for (xcb_window_t w : inside) {
                const long area = viewableArea(w);
                if (area >= 64 * 64 && (!bestIsChild || area > bestArea)) {
                    best = {w, client};
                    bestArea = area;
                    bestIsChild = true;
                }
            }
            if (bestIsChild) continue;
            const long area = viewableArea(client);
            if (area > bestArea) {
                best = {client, client};
                bestArea = area;
            }
        }
        return best;
    }

    // Whether a top-level window of the program is viewable now: looked for anew each time,
    // so the moment it maps is not missed behind a list kept from before it was made.
    bool anyViewable(pid_t pid) {
        std::vector<xcb_window_t> clients;
        findClients(m_root, pid, 0, clients);
        for (xcb_window_t client : clients)
            if (viewable(client)) return true;
        return false;
    }

    std::optional<std::pair<int, int>> size(xcb_window_t w) {
        Freed<xcb_get_geometry_reply_t> g(
            xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, w), nullptr));
        if (!g) return std::nullopt;
        return std::pair<int, int>{g->width, g->height};
    }

    // One row of pixels as 0xRRGGBB, or empty when the window cannot be read.
    std::vector<std::uint32_t> row(xcb_window_t w, int x, int y, int width) {
        Freed<xcb_get_image_reply_t> img(
            xcb_get_image_reply(m_c,
                                xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, std::int16_t(x),
                                              std::int16_t(y), std::uint16_t(width), 1, ~0u),
                                nullptr));
        std::vector<std::uint32_t> out;
        if (!img || img->depth < 24) return out;
        const int bytes = xcb_get_image_data_length(img.r);
        if (bytes < width * 4) return out;
        const std::uint8_t* p = xcb_get_image_data(img.r);
        out.resize(std::size_t(width));
        for (int i = 0; i < width; ++i)
            out[std::size_t(i)] =
                std::uint32_t(p[4 * i + 2]) << 16 | std::uint32_t(p[4 * i + 1]) << 8 | p[4 * i];
        return out;
    }

    // Holds every other client's requests back while true.
    void hold(bool on) {
        if (on)
            xcb_grab_server(m_c);
        else
            xcb_ungrab_server(m_c);
        xcb_flush(m_c);
    }

    // A Right key press and release, sent to the window as a user's key would reach it.
    void pressRight(xcb_window_t w) {
        for (std::uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE}) {
            xcb_key_press_event_t e{};
            e.response_type = type;
            e.detail = m_right;
            e.time = XCB_CURRENT_TIME;
            e.root = m_root;
            e.event = w;
            e.child = XCB_WINDOW_NONE;
            e.same_screen = 1;
            xcb_send_event(m_c, 1, w, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE,
                           reinterpret_cast<const char*>(&e));
        }
        xcb_flush(m_c);
    }

  private:
    xcb_keycode_t keycode(std::uint32_t keysym) {
        const xcb_setup_t* setup = xcb_get_setup(m_c);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        Freed<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
            m_c, xcb_get_keyboard_mapping(m_c, setup->min_keycode, std::uint8_t(count)), nullptr));
        if (!map) return 0;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.r);
        const int per = map->keysyms_per_keycode;
        for (int k = 0; k < count; ++k)
            for (int i = 0; i < per; ++i)
                if (syms[k * per + i] == keysym) return xcb_keycode_t(setup->min_keycode + k);
        return 0;
    }

    std::vector<xcb_window_t> children(xcb_window_t w) {
        Freed<xcb_query_tree_reply_t> t(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, w), nullptr));
        if (!t) return {};
        const xcb_window_t* c = xcb_query_tree_children(t.r);
        return {c, c + xcb_query_tree_children_length(t.r)};
    }

    long windowPid(xcb_window_t w) {
        Freed<xcb_get_property_reply_t> r(xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, w, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (r && xcb_get_property_value_length(r.r) == 4)
            return *static_cast<std::uint32_t*>(xcb_get_property_value(r.r));
        return -1;
    }

    // Top-level windows sit under the window manager's frames, two levels down at most.
    void findClients(xcb_window_t w, pid_t pid, int depth, std::vector<xcb_window_t>& out) {
        for (xcb_window_t child : children(w)) {
            if (windowPid(child) == pid)
                out.push_back(child);
            else if (depth < 2)
                findClients(child, pid, depth + 1, out);
        }
    }

    void descendants(xcb_window_t w, std::vector<xcb_window_t>& out) {
        for (xcb_window_t child : children(w)) {
            out.push_back(child);
            descendants(child, out);
        }
    }

    bool viewable(xcb_window_t w) {
        Freed<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr));
        return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    long viewableArea(xcb_window_t w) {
        if (!viewable(w)) return 0;
        const auto s = size(w);
        return s ? long(s->first) * s->second : 0;
    }

    xcb_connection_t* m_c;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_pidAtom = XCB_ATOM_NONE;
    xcb_keycode_t m_right = 0;
    std::vector<xcb_window_t> m_clients;
    Clock::time_point m_clientsAt;
};

// A cell's colour: 1 yellow, 0 blue, -1 anything else (no picture of the clip there).
int bit(std::uint32_t rgb) {
    const int r = int(rgb >> 16 & 0xff), g = int(rgb >> 8 & 0xff), b = int(rgb & 0xff);
    if (r > 160 && g > 160 && b < 110) return 1;
    if (b > 160 && r < 110 && g < 110) return 0;
    return -1;
}

struct Options {
    int clipWidth = 16, clipHeight = 9;
    int fps = 25;
    bool area = false;
    int memoryAfterMs = -1;
    int rights = 0;
    int rightGapMs = 1500;
    int holdMs = 0;
    std::string smaps;
};

class Watcher {
  public:
    Watcher(Screen& screen, const Options& o, pid_t pid) : m_x(screen), m_o(o), m_pid(pid) {}

    // The frame number on screen now, or -1 when no frame of the clip shows.
    long frame() {
        // Until the clip shows, the picture's window may not be made yet: a main window
        // found first is no proof there will be no video area inside it.
        if (!m_window.window || !m_seen) {
            m_window = m_x.pictureWindow(m_pid);
            if (!m_window.window) return -1;
        }
        const auto s = m_x.size(m_window.window);
        if (!s) {
            m_window = {};
            return -1;
        }
        m_size = *s;
        const double scale =
            std::min(double(s->first) / m_o.clipWidth, double(s->second) / m_o.clipHeight);
        const int pw = int(m_o.clipWidth * scale), ph = int(m_o.clipHeight * scale);
        const int x0 = (s->first - pw) / 2, y0 = (s->second - ph) / 2;
        if (pw < Columns * 2 || ph < 8) return -1;
        // Both rows from one picture: no other client's drawing may come between them, or a
        // frame's number would be read half from the next one.
        std::vector<std::uint32_t> lines[Rows];
        m_x.hold(true);
        for (int r = 0; r < Rows; ++r)
            lines[r] = m_x.row(m_window.window, x0, y0 + int((r + 0.5) * ph / 2.0 / Rows), pw);
        m_x.hold(false);
        long n = 0;
        for (int r = 0; r < Rows; ++r) {
            const std::vector<std::uint32_t>& line = lines[r];
            if (line.empty()) return -1;
            for (int c = 0; c < Columns; ++c) {
                const int b = bit(line[std::size_t((c + 0.5) * pw / Columns)]);
                if (b < 0) return -1;
                n |= long(b) << (r * Columns + c);
            }
        }
        m_seen = true;
        return n;
    }

    const Screen::Found& window() const { return m_window; }
    std::pair<int, int> size() const { return m_size; }

  private:
    Screen& m_x;
    const Options& m_o;
    pid_t m_pid;
    Screen::Found m_window;
    std::pair<int, int> m_size{0, 0};
    bool m_seen = false;
};

double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i < 14; ++i)
        rest >> field;
    long utime = 0, stime = 0;
    rest >> utime >> stime;
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Resident, anonymous, file-backed and shared resident memory, KiB.
std::string memory(pid_t pid, const std::string& smapsCopy) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::map<std::string, long> v;
    std::string key;
    std::getline(in, key); // the mapping's address range
    long value = 0;
    while (in >> key >> value) {
        v[key] = value;
        std::getline(in, key);
    }
    if (!smapsCopy.empty()) {
        std::ifstream from("/proc/" + std::to_string(pid) + "/smaps");
        std::ofstream to(smapsCopy);
        to << from.rdbuf();
    }
    const long rss = v["Rss:"], anon = v["Anonymous:"];
    std::ostringstream out;
    out << rss << ' ' << anon << ' ' << rss - anon << ' '
        << v["Shared_Clean:"] + v["Shared_Dirty:"];
    return out.str();
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        const std::string a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : "";
        if (a == "--clip") {
            std::sscanf(next, "%dx%d", &o.clipWidth, &o.clipHeight);
            ++i;
        } else if (a == "--fps") {
            o.fps = std::atoi(next), ++i;
        } else if (a == "--area") {
            o.area = true;
        } else if (a == "--memory-after") {
            o.memoryAfterMs = std::atoi(next), ++i;
        } else if (a == "--rights") {
            o.rights = std::atoi(next), ++i;
        } else if (a == "--right-gap") {
            o.rightGapMs = std::atoi(next), ++i;
        } else if (a == "--hold") {
            o.holdMs = std::atoi(next), ++i;
        } else if (a == "--smaps") {
            o.smaps = next, ++i;
        } else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    if (i + 1 >= argc) {
        std::fprintf(stderr, "usage: %s [OPTIONS] -- PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    char** program = argv + i + 1;
    Screen screen;

    const auto start = Clock::now();
    if (std::getenv("BENCH_VIEWER_STDERR"))
        std::fprintf(stderr, "bench_viewer: launch at %.3f\n",
                     std::chrono::duration<double>(start.time_since_epoch()).count());
    const pid_t child = fork();
    if (child == 0) {
        // The program's own output must not mix with the figures.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        if (!std::getenv("BENCH_VIEWER_STDERR")) dup2(null, STDERR_FILENO);
        execvp(program[0], program);
        _exit(127);
    }
    Watcher watch(screen, o, child);
    auto alive = [child] { return waitpid(child, nullptr, WNOHANG) == 0; };
    int status = 0;
    auto end = [&](int code) {
        kill(child, SIGTERM);
        waitpid(child, &status, 0);
        return code;
    };

    long shown = -1;
    const auto giveUp = start + 30s;
    std::optional<Clock::time_point> mapped;
    while ((shown = watch.frame()) < 0) {
        if (!mapped && screen.anyViewable(child)) mapped = Clock::now();
        if (Clock::now() > giveUp || !alive()) {
            std::fprintf(stderr, "%s never showed a frame of the clip (window 0x%x, %dx%d)\n",
                         program[0], unsigned(watch.window().window), watch.size().first,
                         watch.size().second);
            return end(1);
        }
        std::this_thread::sleep_for(2ms);
    }
    const auto first = Clock::now();
    const double firstCpu = cpuSeconds(child);
    // A frame is read only from a viewable window: it was mapped by now at the latest.
    if (!mapped) mapped = first;
    if (std::getenv("BENCH_VIEWER_STDERR"))
        std::fprintf(stderr, "bench_viewer: first frame at %.3f\n",
                     std::chrono::duration<double>(first.time_since_epoch()).count());
    std::printf("map_ms %.1f\n",
                std::chrono::duration<double, std::milli>(*mapped - start).count());
    std::printf("first_ms %.1f\n",
                std::chrono::duration<double, std::milli>(first - start).count());
    // The work done to get there, which a busy machine's scheduling does not stretch.
    std::printf("first_cpu_ms %.0f\n", firstCpu * 1000);
    if (o.area) {
        // Our player lays its window out again over its first ticks, and the window manager's
        // frame comes late: the size that holds from then on is the one mpv is given.
        const auto settled = Clock::now() + 2s;
        while (Clock::now() < settled) {
            watch.frame();
            std::this_thread::sleep_for(10ms);
        }
        std::printf("area %d %d\n", watch.size().first, watch.size().second);
        return end(0);
    }
    std::printf("area %d %d\n", watch.size().first, watch.size().second);
    // Keeps the latest frame number while waiting, so a press knows where the picture was.
    auto watchUntil = [&](Clock::time_point until) {
        while (Clock::now() < until) {
            if (const long n = watch.frame(); n >= 0) shown = n;
            std::this_thread::sleep_for(2ms);
        }
    };
    if (o.memoryAfterMs >= 0) {
        watchUntil(first + std::chrono::milliseconds(o.memoryAfterMs));
        std::printf("memory %s\n", memory(child, o.smaps).c_str());
    }
    for (int k = 0; k < o.rights; ++k) {
        watchUntil(Clock::now() + std::chrono::milliseconds(o.rightGapMs));
        const long before = shown;
        const auto pressed = Clock::now();
        screen.pressRight(watch.window().topLevel);
        bool landed = false;
        while (msSince(pressed) < 5000) {
            const long n = watch.frame();
            if (n >= before + 3 * o.fps) {
                std::printf("right_ms %.1f %.2f\n", msSince(pressed), double(n - before) / o.fps);
                shown = n;
                landed = true;
                break;
            }
            if (n >= 0) shown = std::max(shown, n);
            std::this_thread::sleep_for(1ms);
        }
        if (!landed) {
            std::fprintf(stderr, "Right showed no picture 3 s further on within 5 s\n");
            return end(1);
        }
    }
    if (o.holdMs > 0) {
        const double cpuBefore = cpuSeconds(child);
        const auto from = Clock::now();
        const auto half = from + std::chrono::milliseconds(o.holdMs / 2);
        const auto until = from + std::chrono::milliseconds(o.holdMs);
        std::set<long> seen;
        bool sampled = false;
        while (Clock::now() < until && alive()) {
            if (const long n = watch.frame(); n >= 0) seen.insert(n);
            if (!sampled && Clock::now() >= half) {
                std::printf("memory %s\n", memory(child, o.smaps).c_str());
                sampled = true;
            }
            std::this_thread::sleep_for(2ms);
        }
        std::printf("cpu_s %.2f\n", cpuSeconds(child) - cpuBefore);
        const long span = seen.empty() ? 0 : *seen.rbegin() - *seen.begin() + 1;
        std::printf("frames %zu %ld\n", seen.size(), span - long(seen.size()));
    }
    return end(0);
}
