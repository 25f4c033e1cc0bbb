// Starting a child: fork() in the parent, and what the new process does
// until it executes its program (or runs a body of ours). The new process
// only rearranges descriptors, tells the parent why its program could not
// start and leaves with _exit, never returning into the caller's code.
#include "fs/Pipe.h"
#include "gettext/Tr.h"
#include "os/posix/OsCall.h"
#include "os/posix/signal/Retry.h"
#include "os/posix/signal/Set.h"
#include "proc/Child.h"
#include "proc/Shepherd.h"

#include <fcntl.h>
#include <string>
#include <unistd.h>

extern char** environ;

namespace qel::proc {

namespace {

// Exit code of a child whose program could not be started.
constexpr int EXEC_FAILED = 125;

// What a new process tells its parent when it cannot start its program:
// which step failed and errno. The parent reports it, since the new process
// may only make async-signal-safe calls (no translation, no allocation).
struct StartFailure {
    enum Step : int { CHDIR = 1, EXEC = 2 };
    int step = 0;
    int error = 0;
};

// A null-terminated array pointing into items, which must outlive it.
std::vector<char*> cArray(const std::vector<std::string>& items) {
    std::vector<char*> array;
    array.reserve(items.size() + 1);
    for (const std::string& item : items)
        array.push_back(const_cast<char*>(item.c_str()));
    array.push_back(nullptr);
    return array;
}

// Async-signal-safe: writes as much of data as the descriptor takes.
void writeAll(int fd, const void* data, size_t size) noexcept {
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n =
            signal::retryOnEintr([&] { return ::write(fd, bytes + done, size - done); });
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

void writeText(int fd, const std::string& text) noexcept { writeAll(fd, text.data(), text.size()); }

// Async-signal-safe: value in decimal, at the end of buffer; returns where
// the digits begin.
char* formatDecimal(int value, char* end) noexcept {
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    char* digits = end;
    do {
        *--digits = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        *--digits = '-';
    return digits;
}

std::string reportLead(pid_t pid, const char* program) {
    return QEL_TR_PAL("In child process ") + std::to_string(pid) + " (" + program + "):\n";
}

} // namespace

void Child::create() {
    if (m_arguments.empty() || m_arguments[0].empty())
        QEL_THROW(UsageError, QEL_TR_PAL("No executable specified"));
    // Everything the new process needs is made before fork(): it runs only
    // async-signal-safe calls until it executes the program.
    const std::vector<char*> argv = cArray(m_arguments);
    const std::vector<char*> envp = cArray(m_environment);
    const ChildTexts texts{QEL_TR_PAL("Error dup2()'ing stdout: "),
                           QEL_TR_PAL("Error dup2()'ing stderr: "),
                           QEL_TR_PAL("Error dup2()'ing stdin: ")};
    const pid_t parent = getpid();
    fs::Pipe failure;
    try {
        start([&] {
            execInChild(argv.data(), m_environment.empty() ? environ : envp.data(), parent,
                        texts, failure.writeFd());
        });
    } catch (...) {
        failure.closeWrite();
        failure.closeRead();
        throw;
    }
    // The pipe ends with a successful execve (close-on-exec) or with the
    // new process.
    failure.closeWrite();
    StartFailure report;
    const ssize_t got = signal::retryOnEintr(
        [&] { return ::read(failure.readFd(), &report, sizeof report); });
    failure.closeRead();
    if (got == static_cast<ssize_t>(sizeof report))
        reportStartFailure(report.step, report.error);
}

void Child::reportStartFailure(int step, int error) const {
    try {
        const int fd = m_stderr != -1 ? m_stderr : STDERR_FILENO;
        const std::string lead = reportLead(m_child, m_arguments[0].c_str());
        if (step == StartFailure::CHDIR) {
            FsError e(m_workdir, error);
            QEL_LOCATE(e);
            writeText(fd, lead + "\n" + QEL_TR_PAL("Cannot change working directory:\n") +
                              describe(e) + "\n");
        } else {
            OsError e(error);
            QEL_LOCATE(e);
            writeText(fd, lead + describe(e) + "\n");
        }
    } catch (const Exception&) {
        // The exit code 125 still tells.
    }
}

void Child::fork(const std::function<int()>& body) {
    start([&body] {
        int code = 1;
        try {
            code = body();
        } catch (...) {
        }
        _exit(code);
    });
}

void Child::start(const std::function<void()>& inChild) {
    Shepherd& collector = shepherd();
    auto guard = collector.condition().lock();
    const pid_t pid = ::fork();
    if (pid == 0)
        inChild();
    if (pid == -1) {
        const int err = errno;
        guard.release();
        QEL_RAISE_OS(err);
    }
    m_child = pid;
    collector.registerChild(pid, m_notify ? this : nullptr);
}

void Child::execInChild(char* const* argv, char* const* envp, pid_t parent,
                        const ChildTexts& texts, int failureFd) const noexcept {
    pthread_sigmask(SIG_SETMASK, &signal::Set::m_original, nullptr);
    // Our parent is gone already: end as its death would have ended us.
    if (m_parent_death != 0 && !endWithParent(m_parent_death, parent)) {
        ::kill(getpid(), m_parent_death);
        _exit(EXEC_FAILED);
    }

    struct Redirect {
        int fd;
        int target;
        const std::string& failure;
    } redirects[] = {
        {m_stdout, STDOUT_FILENO, texts.dupStdout},
        {m_stderr, STDERR_FILENO, texts.dupStderr},
        {m_stdin, STDIN_FILENO, texts.dupStdin},
    };
    // Every source moves above the standard descriptors first, so that
    // one redirection cannot overwrite the source of another. The copies
    // are close-on-exec; only the standard descriptors reach the program.
    int errors[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (redirects[i].fd == -1)
            continue;
        redirects[i].fd = fcntl(redirects[i].fd, F_DUPFD_CLOEXEC, 3);
        if (redirects[i].fd == -1)
            errors[i] = errno;
    }
    for (int i = 0; i < 3; ++i) {
        if (redirects[i].fd != -1 &&
            signal::retryOnEintr([&] { return dup2(redirects[i].fd, redirects[i].target); }) == -1)
            errors[i] = errno;
        if (errors[i] != 0) {
            char number[16];
            number[sizeof number - 1] = '\n';
            const char* digits = formatDecimal(errors[i], number + sizeof number - 1);
            writeText(STDERR_FILENO, redirects[i].failure);
            writeAll(STDERR_FILENO, digits, static_cast<size_t>(number + sizeof number - digits));
        }
    }

    StartFailure failure;
    if (!m_workdir.empty() && chdir(m_workdir.c_str()) != 0) {
        failure.step = StartFailure::CHDIR;
    } else {
        execve(m_program.empty() ? argv[0] : m_program.c_str(), argv, envp);
        failure.step = StartFailure::EXEC;
    }
    failure.error = errno;
    writeAll(failureFd, &failure, sizeof failure);
    _exit(EXEC_FAILED);
}

} // namespace qel::proc
