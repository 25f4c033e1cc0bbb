#include "fs/Trust.h"

#include "fs/Ops.h"
#include "fs/Path.h"

#include <sys/stat.h>

#include <algorithm>

namespace qel::fs {

namespace {

UntrustedDir::Reason judge(const Info& dir, const std::vector<uid_t>& owners) {
    if (std::find(owners.begin(), owners.end(), dir.uid()) == owners.end())
        return UntrustedDir::OWNER;
    // In a sticky directory only an entry's owner may rename or remove it.
    const bool rootSticky = dir.uid() == 0 && (dir.mode() & S_ISVTX);
    if ((dir.mode() & (S_IWGRP | S_IWOTH)) && !rootSticky)
        return UntrustedDir::WRITABLE;
    return UntrustedDir::NONE;
}

} // namespace

UntrustedDir untrustedAncestor(const std::string& path, const std::vector<uid_t>& owners) {
    std::string existing = path;
    makeAbsolute(existing);
    while (!exists(existing))
        parent(existing);
    // Where a link leads is judged, not where it lies.
    assignCanonical(existing);

    const std::vector<std::string> parts = split(existing);
    std::string dir = "/";
    for (size_t depth = 0;; ++depth) {
        const Info info = Info::get(dir, false);
        if (info.isDir()) {
            const UntrustedDir::Reason reason = judge(info, owners);
            if (reason != UntrustedDir::NONE)
                return {reason, dir, info.uid()};
        }
        if (depth == parts.size())
            return {};
        dir += (depth == 0 ? "" : "/") + parts[depth];
    }
}

} // namespace qel::fs
