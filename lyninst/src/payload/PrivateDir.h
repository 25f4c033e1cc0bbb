#pragma once
// A working directory of the privileged run that only root can change: what
// root runs or reads from it cannot have been put there or swapped by
// another user.
#include "NoCopy.h"

#include <string>

namespace qel::payload {

class PrivateDir : NoCopy {
public:
    PrivateDir() = default;
    // Removes the directory with everything in it, if it was made.
    ~PrivateDir();

    // Makes a new directory, mode 0700, below parent, and returns its path.
    // Raises qel::FsError (EPERM) when a user other than root could rename
    // or replace parent or a directory above it.
    const std::string& create(const std::string& parent = "/tmp");

    bool created() const { return !m_path.empty(); }
    // Empty until created.
    const std::string& path() const { return m_path; }

    // Removes the directory with everything in it; true when it is gone (or
    // was never made). Only after every process that works in it has ended.
    bool remove() noexcept;

private:
    std::string m_path;
};

} // namespace qel::payload
