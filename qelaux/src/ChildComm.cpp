/*
 * Runs external programs on top of proc::Child. tryProgram or findProgram first puts the
 * executable's path into argument 0. create then wires the standard streams and starts the child.
 * The caller may write input, read output and close input, and must end with succeeded(), which
 * waits and closes the pipe ends. assureCall does all of this in one call, collecting the error
 * stream as the failure message.
 */
#include "ChildComm.h"

#include "Exception.h"
#include "StrUtil.h"
#include "fs/Ops.h"
#include "fs/Pipe.h"
#include "fs/StringOps.h"
#include "fs/Transfer.h"
#include "gettext/Tr.h"

#include <memory>

namespace qel {

namespace {

// A pipe made for one run. Whatever end this process has neither handed to
// a File nor closed is closed when it goes, so a failed start leaks nothing.
class RunPipe {
public:
    fs::Pipe pipe;

    ~RunPipe() {
        try {
            pipe.closeRead();
            pipe.closeWrite();
        } catch (const Exception&) {
            // Closing a descriptor of our own only fails for a bad one.
        }
    }
};

// Null when the null device was never opened; a UsageError then, rather than a -1 that would
// quietly make the child inherit the stream.
int nullFd(const fs::File* null_file) {
    if (!null_file)
        QEL_THROW(UsageError, QEL_TR_AUX("The null device is not open"));
    return null_file->fd();
}

} // namespace

ChildComm::ChildComm() = default;

ChildComm::~ChildComm() {
    m_error.close();
    m_output.close();
    m_input.close();
}

// Only element 0 is replaced, so arguments added before the program was settled stay in place.
void ChildComm::setExecutable(const std::string& path) {
    std::vector<std::string>& args = arguments();
    if (args.empty())
        args.push_back(path);
    else
        args[0] = path;
}

bool ChildComm::tryProgram(const std::string& path, bool mustExist) {
    if (fs::exists(path)) {
        setExecutable(path);
        return true;
    }
    // A path "/opt/x/tar" that does not exist falls back to searching "tar" on PATH; a path
    // without a slash is searched as it stands.
    const std::string::size_type slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (findProgram(name))
        return true;
    if (mustExist) {
        DynError e(aux::format(QEL_TR_AUX("Couldn't find the '%s' program"), name.c_str()),
                   nullptr);
        QEL_LOCATE(e);
        e.raise();
    }
    return false;
}

bool ChildComm::findProgram(const std::string& name) {
    // Argument 0 is set even when the search fails, so it becomes empty instead of keeping an
    // earlier program.
    const std::string found = fs::findInPath(name, false);
    setExecutable(found);
    return !found.empty();
}

void ChildComm::create(unsigned flags) {
    if (pid() != proc::INVAL_PROC_ID)
        QEL_THROW(UsageError, QEL_TR_AUX("A child is still present"));

    // All three flags are needed: PIPE_OUT|MERGE_ERR without PIPE_ERR leaves standard error to
    // NULL_ERR or to inheriting.
    const bool merge = (flags & (PIPE_OUT | PIPE_ERR | MERGE_ERR)) ==
                       (PIPE_OUT | PIPE_ERR | MERGE_ERR);
    std::unique_ptr<RunPipe> in, out, err;
    if (flags & PIPE_IN)
        in = std::make_unique<RunPipe>();
    if (flags & PIPE_OUT)
        out = std::make_unique<RunPipe>();
    if ((flags & PIPE_ERR) && !merge)
        err = std::make_unique<RunPipe>();

    // Pipe ends start close-on-exec: only the child gets its ends, as its
    // standard streams.
    setStdin(in ? in->pipe.readFd() : (flags & NULL_IN) ? nullFd(fs::File::m_null_in) : -1);
    setStdout(out ? out->pipe.writeFd()
                  : (flags & NULL_OUT) ? nullFd(fs::File::m_null_out) : -1);
    setStderr(err ? err->pipe.writeFd()
                  : merge ? out->pipe.writeFd()
                          : (flags & NULL_ERR) ? nullFd(fs::File::m_null_out) : -1);
    // The descriptors are reset on both paths because the pipe ends are closed or handed to a File
    // below, and a later create must not pass them on.
    try {
        Child::create();
    } catch (...) {
        setStdin(-1);
        setStdout(-1);
        setStderr(-1);
        throw;
    }
    setStdin(-1);
    setStdout(-1);
    setStderr(-1);

    // Our copies of the child's ends go, so that a reader sees the end of
    // data once the child has exited.
    if (in) {
        in->pipe.closeRead();
        m_input.open(in->pipe, false);
    }
    if (out) {
        out->pipe.closeWrite();
        m_output.open(out->pipe, true);
    }
    if (err) {
        err->pipe.closeWrite();
        m_error.open(err->pipe, true);
    }
}

void ChildComm::writeInput(const void* buffer, std::size_t length) {
    const char* data = static_cast<const char*>(buffer);
    // A write may take only part of the buffer; the loop goes on until every byte is written.
    while (length > 0) {
        const ssize_t written = m_input.write(data, length);
        data += written;
        length -= static_cast<std::size_t>(written);
    }
}

void ChildComm::writeInputFrom(const fs::File& source, uint64_t offset, uint64_t length,
                               fs::TransferObserver* observer) {
    fs::transfer(source, offset, length, m_input, observer);
}

void ChildComm::closeInput() { m_input.close(); }

std::size_t ChildComm::readOutput(void* buffer, std::size_t length, bool readFully,
                                  bool fromOutput) {
    fs::StreamFile& end = fromOutput ? m_output : m_error;
    char* data = static_cast<char*>(buffer);
    std::size_t total = 0;
    // A do-while, so even a zero length makes one read; without readFully one read's count is
    // returned as it is.
    do {
        const ssize_t got = end.read(data + total, length - total);
        // Zero is the end of data, once the child has closed its end or exited.
        if (got == 0)
            break;
        total += static_cast<std::size_t>(got);
    } while (readFully && total < length);
    return total;
}

void ChildComm::closeEnds() {
    m_input.close();
    m_output.close();
    m_error.close();
}

bool ChildComm::succeeded() {
    // A child still waiting for input would never end.
    m_input.close();
    // The pipes close only after the wait, so output the caller has not read is dropped.
    m_last = wait();
    closeEnds();
    return m_last.succeeded();
}

void ChildComm::assureCall(unsigned flags) {
    // With PIPE_OUT|MERGE_ERR the error stream goes into the output pipe and m_error stays closed,
    // so the output pipe is read instead.
    create(flags | PIPE_ERR);
    fs::StreamFile& complaints = m_error.isOpen() ? m_error : m_output;
    std::string captured;
    char buffer[8192];
    try {
        // The pipe is drained to its end before waiting, so a child writing much error output
        // cannot stall on a full pipe.
        for (;;) {
            const ssize_t got = complaints.read(buffer, sizeof buffer);
            if (got == 0)
                break;
            captured.append(buffer, static_cast<std::size_t>(got));
        }
    } catch (const Exception&) {
        // The run itself decides; what was read so far is the message.
    }
    // Closed before the wait, so succeeded() does not wait on a pipe that is no longer read.
    complaints.close();
    if (succeeded())
        return;
    fs::trim(captured);
    DynError e(aux::format(QEL_TR_AUX("%s failed:"), arguments()[0].c_str()) + "\n\n" + captured,
               nullptr);
    QEL_LOCATE(e);
    e.raise();
}

std::string ChildComm::commandText() const { return aux::join(arguments(), " "); }

} // namespace qel
