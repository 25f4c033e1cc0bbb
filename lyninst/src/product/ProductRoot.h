#pragma once
// Where a product may lie: root runs it from there (its daemon) and its
// uninstaller removes the directory whole, so only root may be able to
// change what lies along the way, and the system's own directories are no
// place for it.
#include <string>

namespace qel {

// dir made absolute, its existing part with the links resolved, and "." and
// ".." taken away from the part that does not exist yet.
std::string resolvedPath(const std::string& dir);

// For a resolved path: the directory of the system's own hierarchy that it
// is or lies in (/bin, /boot, /dev, /etc, /lib*, /proc, /root, /run, /sbin,
// /sys, /usr but for what lies below /usr/local, /var but for what lies below
// /var/opt), or "/" for itself; empty when it lies in none.
std::string systemDirectoryOf(const std::string& resolved);

// Why dir cannot be a product's root (translated), or empty when it can: it
// is "/" or lies in the system's hierarchy, or a directory from "/" down to
// it belongs to a user other than root or may be written by others (unless
// it is root's and sticky, as /tmp). Throws qel::FsError when a directory
// cannot be examined.
std::string productRootRefusal(const std::string& dir);

} // namespace qel
