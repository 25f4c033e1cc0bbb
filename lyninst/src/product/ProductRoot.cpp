/*
 * Decides whether a directory may be a product root. resolvedPath makes the path absolute and
 * resolves the part that exists, systemDirectoryOf classifies the result against the system's
 * hierarchy, and productRootRefusal combines the two with an ownership and permission check of the
 * ancestors, returning a translated reason or an empty string.
 */
#include "product/ProductRoot.h"

#include "StrUtil.h"
#include "fs/Ops.h"
#include "fs/Path.h"
#include "fs/Trust.h"
#include "gettext/Tr.h"

#include <vector>

namespace qel {

namespace {

// Compared with the top component exactly; every top name starting with "lib" counts as a system
// directory as well.
const char* const system_dirs[] = {"bin", "boot", "dev", "etc", "proc", "root",
                                   "run", "sbin", "sys", "usr", "var"};
// Below these the system leaves room for software of the site.
const char* const local_dirs[] = {"/usr/local/", "/var/opt/"};

bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

} // namespace

std::string resolvedPath(const std::string& dir) {
    std::string existing = dir;
    fs::makeAbsolute(existing);
    std::vector<std::string> missing;
    // Walks up to the nearest existing ancestor, collecting the missing components in order.
    // Example: with only /opt existing, "/opt/new/../x" collects {"new", "..", "x"}, and canonical
    // "/opt" then becomes {"opt","new"}, {"opt"}, {"opt","x"}, which is "/opt/x".
    while (!fs::exists(existing)) {
        std::string last = existing;
        fs::baseName(last);
        missing.insert(missing.begin(), last);
        fs::parent(existing);
    }
    fs::assignCanonical(existing);
    std::vector<std::string> parts = fs::split(existing);
    for (const std::string& part : missing) {
        // A ".." with nothing left to remove is dropped, so the path never climbs above "/".
        if (part == ".." && !parts.empty())
            parts.pop_back();
        else if (part != "." && part != "..")
            parts.push_back(part);
    }
    return fs::join(parts, true);
}

std::string systemDirectoryOf(const std::string& resolved) {
    const std::vector<std::string> parts = fs::split(resolved);
    if (parts.empty())
        return "/";
    const std::string& top = parts.front();
    // "/lib64/x" gives "/lib64". The local prefixes end in "/", so "/usr/local/q" is cleared but
    // "/usr/local" itself still counts as /usr.
    bool system = startsWith(top, "lib");
    for (const char* dir : system_dirs)
        system = system || top == dir;
    if (!system)
        return std::string();
    for (const char* local : local_dirs)
        if (startsWith(resolved, local))
            return std::string();
    return "/" + top;
}

std::string productRootRefusal(const std::string& dir) {
    const std::string resolved = resolvedPath(dir);
    const std::string system = systemDirectoryOf(resolved);
    if (system == "/")
        return QEL_TR_INFO("'/' is the root directory of the system");
    if (!system.empty())
        return aux::format(QEL_TR_INFO("%1$s lies in the system's own directory %2$s"),
                           resolved.c_str(), system.c_str());
    // Reached only when the path is outside the system's hierarchy, so that reason takes
    // precedence over ownership or write access.
    const fs::UntrustedDir untrusted = fs::untrustedAncestor(resolved, {0});
    if (untrusted.reason == fs::UntrustedDir::OWNER)
        return aux::format(QEL_TR_INFO("the directory %s belongs to a user other than root"),
                           untrusted.path.c_str());
    if (untrusted.reason == fs::UntrustedDir::WRITABLE)
        return aux::format(QEL_TR_INFO("the directory %s may be written by users other than root"),
                           untrusted.path.c_str());
    return std::string();
}

} // namespace qel
