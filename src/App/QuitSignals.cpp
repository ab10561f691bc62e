/*
 * Carries termination signals from the signal handler into the event loop over a socket pair. The
 * pair sits at file scope because the handler is a plain static function with no object to reach.
 * End 0 is written by the handler, end 1 is watched by the notifier.
 */
#include "App/QuitSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int quitSockets[2] = {-1, -1};

} // namespace

QuitSignals::QuitSignals(std::function<void()> quit, QObject* parent)
    : QObject(parent)
    , m_quit(std::move(quit))
{
    // Without a pair no handler is installed, and the signals keep their previous effect.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, quitSockets) != 0)
        return;
    m_notifier = new QSocketNotifier(quitSockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(quitSockets[1], &byte, 1);
        if (m_quit)
            m_quit();
    });
    struct sigaction action = {};
    action.sa_handler = &QuitSignals::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    // The handlers go first, so that no signal writes to a closed descriptor.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    if (quitSockets[0] >= 0) {
        ::close(quitSockets[0]);
        ::close(quitSockets[1]);
        quitSockets[0] = quitSockets[1] = -1;
    }
}

void QuitSignals::handle(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(quitSockets[0], &byte, 1);
}
