#include "term/Settings.h"

#include "os/posix/signal/Retry.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace qel::term {

SavedSettings::SavedSettings() {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd == -1)
        return;
    auto settings = std::make_unique<termios>();
    if (::tcgetattr(fd, settings.get()) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
    m_settings = std::move(settings);
}

SavedSettings::~SavedSettings() {
    restore();
    if (m_fd != -1)
        ::close(m_fd);
}

void SavedSettings::restore() noexcept {
    if (m_fd == -1)
        return;
    // From a background process group the change would stop us with SIGTTOU;
    // with the signal blocked it is made.
    sigset_t ttou;
    sigset_t before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &ttou, &before);
    signal::retryOnEintr([this] { return ::tcsetattr(m_fd, TCSANOW, m_settings.get()); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

} // namespace qel::term
