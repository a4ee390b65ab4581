#include "shared/TaskbarEntry.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>
#include <xcb/xcb.h>

namespace kes {

namespace {

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

bool hasAtom(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t wanted) {
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_ATOM_ATOM, 0, 1024), nullptr);
    bool found = false;
    if (r && r->format == 32 && r->type == XCB_ATOM_ATOM) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
        for (int i = 0; i < xcb_get_property_value_length(r) / 4 && !found; ++i)
            found = atoms[i] == wanted;
    }
    std::free(r);
    return found;
}

xcb_window_t rootOf(xcb_connection_t* c, xcb_window_t window) {
    xcb_get_geometry_reply_t* r = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    const xcb_window_t root = r ? r->root : xcb_window_t(XCB_NONE);
    std::free(r);
    return root;
}

// The states the window is to be shown with: out of the taskbar, and on top when it asks
// to stay there (Qt's own _NET_WM_STATE_ABOVE, which the window manager can drop as well).
std::vector<xcb_atom_t> wantedStates(xcb_connection_t* c, const QWindow* window) {
    std::vector<xcb_atom_t> wanted{internAtom(c, "_NET_WM_STATE_SKIP_TASKBAR")};
    if (window->flags().testFlag(Qt::WindowStaysOnTopHint))
        wanted.push_back(internAtom(c, "_NET_WM_STATE_ABOVE"));
    return wanted;
}

// Unmapped and not iconic: no window manager holds it. (A minimised window is unmapped too,
// with WM_STATE IconicState, and mapping it would restore it.)
bool isWithdrawn(xcb_connection_t* c, xcb_window_t window) {
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool unmapped = a && a->map_state == XCB_MAP_STATE_UNMAPPED;
    std::free(a);
    if (!unmapped) return false;
    const xcb_atom_t wmState = internAtom(c, "WM_STATE");
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, wmState, wmState, 0, 2), nullptr);
    constexpr std::uint32_t kWithdrawnState = 0;
    const bool withdrawn =
        !r || r->format != 32 || xcb_get_property_value_length(r) < 4 ||
        *static_cast<const std::uint32_t*>(xcb_get_property_value(r)) == kWithdrawnState;
    std::free(r);
    return withdrawn;
}

// True once the window carries its states (or nothing can be done about it). `shown`: Qt
// has mapped it and the window manager had time to take it.
bool askForStates(const QWindow* window, bool shown) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return true;
    xcb_connection_t* c = x11->connection();
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t state = internAtom(c, "_NET_WM_STATE");
    if (state == XCB_ATOM_NONE) return true;
    std::vector<xcb_atom_t> missing;
    for (xcb_atom_t a : wantedStates(c, window))
        if (a != XCB_ATOM_NONE && !hasAtom(c, id, state, a)) missing.push_back(a);
    // Hidden and shown again at once, a window manager still withdrawing it from its last
    // showing took the new map request for the old window, then withdrew it: it stays
    // unmapped while Qt has it shown. Mapped anew, with its states, it is taken again.
    const bool withdrawn = shown && isWithdrawn(c, id);
    if (missing.empty() && !withdrawn) return true;
    if (!shown || withdrawn) {
        // Before mapping the window's own property counts, where Qt leaves it be.
        if (!missing.empty())
            xcb_change_property(c, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32,
                                std::uint32_t(missing.size()), missing.data());
        if (withdrawn) xcb_map_window(c, id);
    } else {
        // A mapped window's states belong to the window manager: asked of it instead.
        const xcb_window_t root = rootOf(c, id);
        for (xcb_atom_t a : missing) {
            xcb_client_message_event_t e;
            std::memset(&e, 0, sizeof e);
            e.response_type = XCB_CLIENT_MESSAGE;
            e.format = 32;
            e.window = id;
            e.type = state;
            e.data.data32[0] = 1; // add
            e.data.data32[1] = a;
            e.data.data32[3] = 1; // asked by the program itself
            if (root != XCB_NONE)
                xcb_send_event(c, 0, root,
                               XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT |
                                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                               reinterpret_cast<const char*>(&e));
        }
    }
    xcb_flush(c);
    return false;
}

class TaskbarWatch final : public QObject {
  public:
    explicit TaskbarWatch(QWidget* window) : QObject(window), m_widget(window) {
        window->installEventFilter(this);
        m_again.setSingleShot(true);
        connect(&m_again, &QTimer::timeout, this, [this] { askAgain(); });
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == m_widget && e->type() == QEvent::Show) {
            // A widget's show event comes before its native window is mapped.
            QWindow* w = m_widget->windowHandle();
            if (!w) return false;
            askForStates(w, e->spontaneous());
            if (w != m_window) {
                if (m_window) m_window->removeEventFilter(this);
                m_window = w;
                w->installEventFilter(this);
            }
            m_asked = 0;
            // Looked at even when no expose comes: the window manager may have lost it.
            m_again.start(kUnexposedMs);
        } else if (watched == m_window && e->type() == QEvent::Expose && m_asked == 0 &&
                   m_window->isExposed()) {
            m_again.stop();
            askAgain();
        }
        return false;
    }

  private:
    static constexpr int kUnexposedMs = 1000;

    // Some window managers (openbox) take the states a window is mapped with from their
    // own list, and one still withdrawing the window from its last showing may clear
    // them, or withdraw the window anew: looked at once the window is managed (or a
    // while after it was shown) and a few times after, and asked again whenever needed.
    void askAgain() {
        static constexpr int kAfterMs[] = {200, 1000, 3000};
        if (!m_window || !m_widget->isVisible()) return;
        // Looked at again even when all is there: the window manager may yet drop it.
        askForStates(m_window, true);
        if (m_asked < int(std::size(kAfterMs))) m_again.start(kAfterMs[m_asked]);
        ++m_asked;
    }

    QWidget* m_widget;
    QPointer<QWindow> m_window; // Qt may make the native window anew
    int m_asked = 0;            // times asked since the window was last shown
    QTimer m_again;
};

} // namespace

void leaveOutOfTaskbar(QWidget* window) {
    new TaskbarWatch(window);
}

} // namespace kes
