#pragma once
// Whether a path is in the hands of trusted users only: a directory that
// somebody else owns or may write into lets that somebody replace what lies
// below it.
#include <sys/types.h>

#include <string>
#include <vector>

namespace qel::fs {

// The first directory on a path that is not trusted, and why.
struct UntrustedDir {
    enum Reason {
        NONE,     // every directory is trusted
        OWNER,    // owned by a user not among the trusted owners
        WRITABLE, // group or others may write, and it is no sticky directory of root's
    };
    Reason reason = NONE;
    std::string path; // the directory, without symbolic links
    uid_t owner = 0;

    explicit operator bool() const { return reason != NONE; }
};

// Walks every existing directory from "/" down to path (made absolute, its
// symbolic links resolved; missing components at the end are left out) and
// returns the first one not owned by one of owners, or one that group or
// others may write into unless root owns it and it has the sticky bit (as
// /tmp). A component that cannot be examined throws qel::FsError.
UntrustedDir untrustedAncestor(const std::string& path, const std::vector<uid_t>& owners);

} // namespace qel::fs
