/*
 * Wraps POSIX file-system calls into operations that throw on failure: stat queries, the working
 * directory, temporary and nested directories, links, removal, ownership and mode, and moving and
 * copying files. Failures become NoSuchFileError, FileExistsError, NotSameDeviceError,
 * FileBusyError, FsError naming a path, or OsError carrying errno, depending on what failed.
 * move() first tries a plain rename. Only when the kernel reports another device does it recreate
 * a symbolic link, or run copyFile() and then remove the source. copyFile() chooses between a
 * plain byte loop and a hole-preserving sparse loop, and both share one buffer that the caller
 * gives or copyFile() allocates.
 */
#include "fs/Ops.h"

#include "Exception.h"
#include "fs/File.h"
#include "fs/Path.h"
#include "fs/StringOps.h"
#include "gettext/Tr.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace qel::fs {

const char* const NULLDEV = "/dev/null";

namespace {
// Size of the stack buffers for getcwd() and readlink(); a readlink() result that fills all of it
// is rejected as possibly cut short.
const size_t path_buffer_size = 4096;
// Buffer size copyFile() allocates for itself when the caller passes a buffer size of zero.
const size_t default_copy_buffer = 8192;

// An id of -1 means "leave unchanged" to chown(), so a chown call is needed only when either id
// differs from it.
bool hasOwner(const Access& access) {
    return access.uid != static_cast<uid_t>(-1) || access.gid != static_cast<gid_t>(-1);
}
} // namespace

// --- Info ------------------------------------------------------------------

Info::Info() { std::memset(&m_stat, 0, sizeof m_stat); }

// follow picks stat(), which describes what a symbolic link points to, or lstat(), which describes
// the link itself; ENOENT gets its own type so that tryRemove() can catch a missing path alone.
Info Info::get(const std::string& path, bool follow) {
    Info info;
    const int rc = follow ? ::stat(path.c_str(), &info.m_stat)
                          : ::lstat(path.c_str(), &info.m_stat);
    if (rc != 0) {
        if (errno == ENOENT)
            QEL_THROW(NoSuchFileError, path);
        QEL_THROW(FsError, path);
    }
    return info;
}

Info Info::get(int fd) {
    Info info;
    if (::fstat(fd, &info.m_stat) != 0)
        QEL_THROW(OsError, errno);
    return info;
}

namespace {

// Whether the process belongs to group: as its effective group or as one of
// its supplementary groups, as the kernel counts them.
bool inGroup(gid_t group) {
    if (group == ::getegid())
        return true;
    // getgroups(0, nullptr) only returns the count; zero or an error leaves no supplementary group
    // to search.
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // The list can shrink between the two calls, so only the first got entries are searched.
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

} // namespace

// Example: a file owned by the caller with mode 0075 gives false, although group and others may
// execute it, because only the owner bits are checked for the owner.
bool isExecutable(const Info& info) {
    // As the kernel decides: only the class the caller belongs to counts.
    const mode_t mode = info.mode();
    if (info.uid() == ::geteuid())
        return (mode & S_IXUSR) != 0;
    if (inGroup(info.gid()))
        return (mode & S_IXGRP) != 0;
    return (mode & S_IXOTH) != 0;
}

// --- working directory -------------------------------------------------------

std::string cwd() {
    char buffer[path_buffer_size];
    if (!::getcwd(buffer, sizeof buffer))
        QEL_THROW(OsError, errno);
    return buffer;
}

void setCWD(const std::string& path) {
    if (::chdir(path.c_str()) != 0)
        QEL_THROW(FsError, path);
}

// prefix is both input and output: "/tmp/job" becomes "/tmp/jobXXXXXX", mkdtemp() fills in the six
// X's in a writable copy, and on success prefix holds the created directory's name; on failure the
// thrown error names the pattern.
void tempdir(std::string& prefix) {
    prefix += "XXXXXX";
    std::vector<char> pattern(prefix.begin(), prefix.end());
    pattern.push_back('\0');
    if (!::mkdtemp(pattern.data()))
        QEL_THROW(FsError, prefix);
    prefix = pattern.data();
}

void assignCanonical(std::string& path) {
    // realpath() may write up to PATH_MAX bytes, so the buffer takes the larger of PATH_MAX and
    // path_buffer_size.
    char buffer[PATH_MAX > path_buffer_size ? PATH_MAX : path_buffer_size];
    // realpath() resolves every link, "." and ".." and needs every component to exist; a missing
    // path throws FsError.
    if (!::realpath(path.c_str(), buffer))
        QEL_THROW(FsError, path);
    path = buffer;
}

// --- queries -----------------------------------------------------------------

bool exists(const std::string& path) {
    struct stat st;
    // stat() follows links, so a dangling link counts as absent; only ENOENT means absent, and any
    // other failure, such as EACCES, throws.
    if (::stat(path.c_str(), &st) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    QEL_THROW(FsError, path);
}

uint64_t availableSpace(const std::string& path) {
    struct statvfs st;
    if (::statvfs(path.c_str(), &st) != 0)
        QEL_THROW(FsError, path);
    // f_bavail counts the blocks free to unprivileged users, in units of f_frsize; the product is
    // taken in 64 bits, e.g. 1000000 blocks of 4096 bytes give 4096000000.
    return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

// Returns "" when PATH is unset or nothing matches; with wantDir, name "ls" and PATH
// "/usr/bin:/bin" where only /bin holds it, the result is "/bin" rather than "/bin/ls".
std::string findInPath(const std::string& name, bool wantDir) {
    const char* value = std::getenv("PATH");
    if (!value)
        return "";
    std::vector<std::string> dirs;
    split(value, ':', dirs);
    for (const std::string& dir : dirs) {
        const std::string candidate = dir + "/" + name;
        try {
            const Info info = Info::get(candidate, true);
            // The first match in PATH order wins; directories and files without the caller's
            // execute bit are skipped just like missing ones.
            if (info.isRegular() && isExecutable(info))
                return wantDir ? dir : candidate;
        } catch (const Exception&) {
            // Unreadable candidates do not end the search.
        }
    }
    return "";
}

void readlink(const std::string& path, std::string& target) {
    char buffer[path_buffer_size];
    const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
    if (length < 0)
        QEL_THROW(FsError, path);
    // A target that fills the buffer may have been cut short.
    if (static_cast<size_t>(length) == sizeof buffer) {
        // readlink() itself succeeded, so errno is set by hand to give the thrown error a cause.
        errno = ENAMETOOLONG;
        QEL_THROW(FsError, path);
    }
    // readlink() adds no terminator; the returned length bounds the copy.
    target.assign(buffer, static_cast<size_t>(length));
}

// --- creation and removal ----------------------------------------------------

void mkdir(const std::string& path, const Access* access) {
    // Without access the directory gets 0700, reduced further by the umask as every mkdir() mode
    // is.
    if (::mkdir(path.c_str(), access ? access->mode : 0700) != 0) {
        if (errno == ENOENT)
            QEL_THROW(NoSuchFileError, path);
        if (errno == EEXIST)
            QEL_THROW(FileExistsError, path);
        QEL_THROW(FsError, path);
    }
    // Ownership is applied after creation, and only when access names a uid or a gid.
    if (access && hasOwner(*access))
        setOwnership(path.c_str(), -1, *access);
}

// Example: for "a/b/c" with only "a" present, mkdir("a/b/c") fails with ENOENT, so 5 is recorded
// and length becomes 3. mkdir("a/b") then succeeds, and the recorded 5 creates "a/b/c".
void makedirs(const std::string& path, const Access* access) {
    std::string text = path;
    stripTrailingSlashes(text);
    // Lengths of the ancestors that had to be created first, deepest first.
    std::vector<std::string::size_type> missing;
    std::string::size_type length = text.size();
    for (;;) {
        try {
            // The first mkdir that succeeds makes the deepest existing level's child; a full path
            // that already exists ends the call here with FileExistsError.
            mkdir(text.substr(0, length), access);
            break;
        } catch (const NoSuchFileError&) {
            const std::string::size_type slash = text.rfind('/', length - 1);
            // With no separator left even the first component cannot be made, so the original path
            // is reported as FsError.
            if (slash == std::string::npos || length == 0) {
                FsError e(path);
                QEL_LOCATE(e);
                e.raise();
            }
            missing.push_back(length);
            length = slash;
        }
    }
    // Lengths were pushed deepest first, so back() is the shallowest and creation goes from parent
    // to child.
    while (!missing.empty()) {
        try {
            mkdir(text.substr(0, missing.back()), access);
        } catch (const FileExistsError&) {
            // An ancestor such as "a/b/.." exists once "a/b" was made; only
            // the path itself must be new.
            if (missing.size() == 1)
                throw;
        }
        missing.pop_back();
    }
}

// The argument order is the reverse of ::symlink(): link is the new name and target its contents,
// which need not exist.
void symlink(const std::string& link, const std::string& target) {
    if (::symlink(target.c_str(), link.c_str()) != 0)
        QEL_THROW(FsError, link);
}

void removeFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0)
        QEL_THROW(FsError, path);
}

void removeDir(const std::string& path) {
    if (::rmdir(path.c_str()) != 0)
        QEL_THROW(FsError, path);
}

// name is resolved relative to the open directory dirFd, and dir selects AT_REMOVEDIR; path only
// names the failure.
void removeAt(int dirFd, const std::string& name, bool dir, const std::string& path) {
    if (::unlinkat(dirFd, name.c_str(), dir ? AT_REMOVEDIR : 0) != 0)
        QEL_THROW(FsError, path);
}

void remove(const std::string& path) {
    // lstat() is used, so a link to a directory is unlinked as a file, and a real directory must
    // be empty for rmdir().
    if (Info::get(path, false).isDir())
        removeDir(path);
    else
        removeFile(path);
}

// Returns false only when Info::get finds no entry; every other failure still throws.
bool tryRemove(const std::string& path) {
    try {
        remove(path);
        return true;
    } catch (const NoSuchFileError&) {
        return false;
    }
}

// --- permissions and owners ----------------------------------------------------

void setAccessPriv(const char* path, int fd, const Access& access) {
    // The owner first: chown() clears the set-user-ID and set-group-ID bits,
    // which the mode then sets again.
    if (hasOwner(access))
        setOwnership(path, fd, access);
    // A null path selects the descriptor call; its errors carry only errno, as there is no name to
    // report.
    const int rc = path ? ::chmod(path, access.mode) : ::fchmod(fd, access.mode);
    if (rc != 0) {
        if (path)
            QEL_THROW(FsError, path);
        QEL_THROW(OsError, errno);
    }
}

void setOwnership(const char* path, int fd, const Access& access) {
    const int rc = path ? ::chown(path, access.uid, access.gid)
                        : ::fchown(fd, access.uid, access.gid);
    if (rc != 0) {
        if (path)
            QEL_THROW(FsError, path);
        QEL_THROW(OsError, errno);
    }
}

void setAccess(const std::string& path, const Access& access) {
    setAccessPriv(path.c_str(), -1, access);
}

void setAccess(int fd, const Access& access) { setAccessPriv(nullptr, fd, access); }

// Only access.mode is used; the previous mask is returned, as umask() returns it.
mode_t setUmask(const Access& access) { return ::umask(access.mode); }

// --- moving and copying --------------------------------------------------------

void rawMove(const std::string& from, const std::string& to, bool overwrite) {
    // With overwrite false an existing target is refused with EEXIST before rename(), which would
    // otherwise replace it.
    if (!overwrite && exists(to))
        QEL_THROW(OsError, EEXIST);
    if (::rename(from.c_str(), to.c_str()) != 0) {
        // EXDEV gets its own type because move() catches exactly it to fall back to copying.
        if (errno == EXDEV)
            QEL_THROW(NotSameDeviceError, from);
        QEL_THROW(FsError, from + " -> " + to);
    }
}

namespace {
[[noreturn]] void throwErr(const std::string& to, int err) {
    // ETXTBSY, raised when a running executable is opened for writing, becomes FileBusyError; both
    // paths add a note that the target failed to open.
    if (err == ETXTBSY) {
        FileBusyError e(to, err);
        QEL_LOCATE(e);
        e.stream() << QEL_TR_PAL("\nWhile opening <to> argument.");
        e.raise();
    }
    FsError e(to, err);
    QEL_LOCATE(e);
    e.stream() << QEL_TR_PAL("\nWhile opening <to> argument.");
    e.raise();
}

// Opens the target only when it is not the source itself: truncating it
// would destroy the data about to be copied.
int openTarget(const std::string& to, int flags, mode_t mode, const Info& source) {
    struct stat st;
    // Only with O_TRUNC, which means overwrite; under O_EXCL open() already rejects any existing
    // file. Equal device and inode identify the same file, even under another name or through a
    // link.
    if ((flags & O_TRUNC) && ::stat(to.c_str(), &st) == 0 &&
        st.st_dev == source.stat().st_dev && st.st_ino == source.stat().st_ino) {
        FsError e(to, 0);
        QEL_LOCATE(e);
        e.stream() << QEL_TR_PAL("\nSource and target are the same file.");
        e.raise();
    }
    const int fd = ::open(to.c_str(), flags, mode);
    if (fd < 0)
        throwErr(to, errno);
    return fd;
}

// Copies from the current offsets until the end of in, or count bytes when
// count is not negative.
void copyBytes(int in, int out, off_t count, const std::string& to, char* buffer,
               size_t bufferSize) {
    // count -1 reads until read() returns 0; a positive count caps each read. Example: count 10000
    // with an 8192 buffer reads 8192, then 1808, and stops at zero.
    while (count != 0) {
        const size_t want = count > 0 && static_cast<uint64_t>(count) < bufferSize
                                ? static_cast<size_t>(count)
                                : bufferSize;
        const ssize_t got = ::read(in, buffer, want);
        if (got == 0)
            break;
        if (got < 0)
            QEL_THROW(OsError, errno);
        // write() may take fewer bytes than offered, so the loop resumes at done until the whole
        // chunk is written.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put =
                ::write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0)
                QEL_THROW(FsError, to);
            done += put;
        }
        if (count > 0)
            count -= got;
    }
}

// Copies only the data regions of a sparse regular file, so that its holes
// stay holes in the target instead of filling the disk.
void copySparse(int in, int out, off_t size, const std::string& to, char* buffer,
                size_t bufferSize) {
    // SEEK_DATA finds the next data at or after pos and SEEK_HOLE the hole after it; only [data,
    // hole) is copied, to the same offset in out, and the holes are skipped by seeking.
    for (off_t pos = 0; pos < size;) {
        const off_t data = ::lseek(in, pos, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break; // a hole up to the end
        const off_t hole = data < 0 ? data : ::lseek(in, data, SEEK_HOLE);
        if (hole < 0 || ::lseek(in, data, SEEK_SET) < 0)
            QEL_THROW(OsError, errno);
        if (::lseek(out, data, SEEK_SET) < 0)
            QEL_THROW(FsError, to);
        copyBytes(in, out, hole - data, to, buffer, bufferSize);
        pos = hole;
    }
    // When the source ends in a hole the last write stops short of size; ftruncate() extends out
    // to the full length and leaves the tail as a hole.
    if (::ftruncate(out, size) != 0)
        QEL_THROW(FsError, to);
}

// copy(); targetOpened tells whether the target was created or truncated,
// so that a failed move removes only what it wrote itself.
void copyFile(const std::string& from, const std::string& to, bool overwrite, char* buffer,
              size_t bufferSize, bool copyAccess, const Access* access, bool& targetOpened) {
    // Cleared first, so a failure before the target opens tells move() that nothing was written.
    targetOpened = false;
    std::unique_ptr<char[]> own;
    // Zero bufferSize makes copyFile() use a buffer it owns for this call only; otherwise the
    // caller's buffer is used.
    if (bufferSize == 0) {
        own.reset(new char[default_copy_buffer]);
        buffer = own.get();
        bufferSize = default_copy_buffer;
    }

    File source;
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        FsError e(from);
        QEL_LOCATE(e);
        e.stream() << "\nWhile opening <from> argument.";
        e.raise();
    }
    source.adopt(in);

    // fstat() on the open descriptor describes the file actually being read, not what the name may
    // point to later.
    const Info info = Info::get(source.fd());
    Access sourceAccess;
    sourceAccess.uid = info.uid();
    sourceAccess.gid = info.gid();
    // 07777 keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops the
    // file-type bits.
    sourceAccess.mode = info.mode() & 07777;
    const mode_t mode = access ? access->mode : sourceAccess.mode;
    // mode applies only when open() creates the file, and then after the umask; O_EXCL makes a
    // non-overwriting copy fail on an existing target.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL);

    File target;
    target.adopt(openTarget(to, flags, mode, info));
    targetOpened = true;

    // An existing target keeps its old mode under O_TRUNC, so overwrite sets the whole access; a
    // new file already got access->mode from open() and needs only the owner.
    if (access) {
        if (overwrite)
            setAccess(target.fd(), *access);
        else if (hasOwner(*access))
            setOwnership(nullptr, target.fd(), *access);
    }

    // A regular file with fewer blocks than its length has holes.
    const struct stat& st = info.stat();
    // st_blocks counts 512-byte units; e.g. a 1048576-byte file with 8 blocks (4096 bytes stored)
    // takes the sparse path.
    if (info.isRegular() && st.st_blocks * 512 < st.st_size)
        copySparse(source.fd(), target.fd(), st.st_size, to, buffer, bufferSize);
    else
        copyBytes(source.fd(), target.fd(), -1, to, buffer, bufferSize);
    // With no explicit access, copyAccess repeats the source's owner and mode on the target after
    // the data is written.
    if (copyAccess && !access)
        setAccess(target.fd(), sourceAccess);
    target.close();
    source.close();
}
} // namespace

// The flag copyFile() reports is needed only by move(), so it is discarded here.
void copy(const std::string& from, const std::string& to, bool overwrite, char* buffer,
          size_t bufferSize, bool copyAccess, const Access* access) {
    bool targetOpened;
    copyFile(from, to, overwrite, buffer, bufferSize, copyAccess, access, targetOpened);
}

namespace {
// A symbolic link crosses file systems as a link, not as a copy of what it
// points to.
void moveLink(const std::string& from, const std::string& to, bool overwrite) {
    std::string target;
    readlink(from, target);
    struct stat st;
    // symlink() will not replace an existing name, so under overwrite a non-directory target is
    // removed first; a directory at to makes symlink() fail.
    if (overwrite && ::lstat(to.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        removeFile(to);
    // The new link holds the same text as the old one, so a relative target stays relative to its
    // new location.
    symlink(to, target);
    try {
        // If the source cannot be removed, the new link is removed so that no duplicate remains,
        // and the first error is rethrown.
        removeFile(from);
    } catch (const Exception&) {
        try {
            remove(to);
        } catch (const Exception&) {
            // The first error is the one that matters.
        }
        throw;
    }
}
} // namespace

// buffer and bufferSize matter only when rename() crosses file systems and the file is copied.
void move(const std::string& from, const std::string& to, bool overwrite, char* buffer,
          size_t bufferSize) {
    try {
        rawMove(from, to, overwrite);
        return;
    } catch (const NotSameDeviceError&) {
    }
    // The lstat form, so that a symbolic link is found as a link rather than as what it points to.
    const Info info = Info::get(from, false);
    if (info.isLink())
        return moveLink(from, to, overwrite);
    if (!info.isRegular()) {
        // Reading a FIFO or a device would block or never end.
        FsError e(from, 0);
        QEL_LOCATE(e);
        e.stream() << QEL_TR_PAL("\nOnly regular files and symbolic links can be moved to "
                                 "another file system.");
        e.raise();
    }
    // The target is removed on failure only if copyFile() created or truncated it; a target
    // refused by O_EXCL or by the same-file check is left untouched.
    bool targetOpened = false;
    try {
        copyFile(from, to, overwrite, buffer, bufferSize, true, nullptr, targetOpened);
        // The source is removed only after the copy has been written and both files closed.
        remove(from);
    } catch (const Exception&) {
        try {
            if (targetOpened)
                remove(to);
        } catch (const Exception&) {
            // The first error is the one that matters.
        }
        throw;
    }
}

} // namespace qel::fs
