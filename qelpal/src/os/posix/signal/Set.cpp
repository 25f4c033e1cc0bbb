/*
 * Wraps a sigset_t in calls that throw on failure, and captures the calling thread's signal mask
 * at static initialisation in m_original, which a new child process restores before executing its
 * program.
 */
#include "os/posix/signal/Set.h"

#include "os/posix/OsCall.h"

namespace qel::signal {

namespace {
sigset_t startMask() {
    sigset_t mask;
    QEL_CHECK_CALL(sigemptyset(&mask));
    QEL_CHECK_CALL(pthread_sigmask(SIG_SETMASK, nullptr, &mask));
    return mask;
}
} // namespace

sigset_t Set::m_original = startMask();

Set::Set() { QEL_CHECK_CALL(sigemptyset(&m_set)); }

void Set::add(int sig) { QEL_CHECK_CALL(sigaddset(&m_set, sig)); }

void Set::remove(int sig) { QEL_CHECK_CALL(sigdelset(&m_set, sig)); }

bool Set::contains(int sig) const {
    const int rc = sigismember(&m_set, sig);
    if (rc == -1)
        QEL_RAISE_OS(errno);
    return rc == 1;
}

// getMask() and getPending() replace the set's contents instead of adding to them.
void Set::getMask() { QEL_CHECK_CALL(pthread_sigmask(SIG_SETMASK, nullptr, &m_set)); }

void Set::getPending() { QEL_CHECK_CALL(sigpending(&m_set)); }

void Set::block() const { QEL_CHECK_CALL(pthread_sigmask(SIG_BLOCK, &m_set, nullptr)); }

} // namespace qel::signal
