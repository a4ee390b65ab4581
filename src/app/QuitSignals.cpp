/*
 * Carries SIGTERM and SIGINT from the handler into the event loop over a socket pair. The handler
 * notes the first signal and writes a byte; the notifier made by watch() wakes arrived(), which
 * calls the quit function. The state is static because a handler has no object to reach.
 */
#include "app/QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kes {

namespace {

int s_pipe[2] = {-1, -1}; // [0] written by the handler, [1] read by the loop
volatile std::sig_atomic_t s_first = 0;
volatile std::sig_atomic_t s_endAtOnce = 0;
constexpr int kSignals[] = {SIGTERM, SIGINT};

void onSignal(int number) {
    const int saved = errno;
    // The shell's convention for death by signal: SIGTERM, 15, gives 143.
    if (s_endAtOnce) ::_exit(128 + number);
    if (s_first == 0) s_first = number;
    const char c = char(number);
    // Full when signals come faster than the loop reads: one byte waiting is enough.
    [[maybe_unused]] const ssize_t n = ::write(s_pipe[0], &c, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(std::function<void()> quit, QObject* parent)
    : QObject(parent), m_quit(std::move(quit)) {
    // Made before the handlers are installed, so they have somewhere to write. On failure the
    // signals keep their earlier action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, s_pipe) != 0) return;
    s_first = 0;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : kSignals)
        ::sigaction(s, &sa, nullptr);
    if (QCoreApplication::instance()) watch();
}

void QuitSignals::watch() {
    if (s_pipe[1] < 0 || m_notifier) return;
    m_notifier = new QSocketNotifier(qintptr(s_pipe[1]), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::arrived);
}

int QuitSignals::pending() const {
    return s_pipe[1];
}

void QuitSignals::setEndAtOnce(bool endAtOnce) {
    s_endAtOnce = endAtOnce ? 1 : 0;
}

int QuitSignals::first() {
    return s_first;
}

QuitSignals::~QuitSignals() {
    if (s_pipe[0] < 0) return;
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    // Handlers go before the descriptors close, or one could write into a closed or reused number.
    for (int s : kSignals)
        ::sigaction(s, &sa, nullptr);
    delete m_notifier;
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
}

void QuitSignals::arrived() {
    char buffer[64];
    // Empties the socket, so signals that came together quit once.
    while (::read(s_pipe[1], buffer, sizeof buffer) > 0) {
    }
    m_quit();
}

} // namespace kes
