/*
 * Decides whether the kernel was built with an option set to y or m by reading its configuration.
 * It tries the compressed copy under /proc first, uncompressed by a gunzip child, then the file
 * under /boot named after the running kernel's release.
 */
#include "distro/Kernel.h"

#include "ChildComm.h"
#include "Exception.h"
#include "distro/Distro.h"
#include "distro/KeyValueLines.h"
#include "fs/Ops.h"

#include <sys/utsname.h>

#include <fstream>
#include <sstream>

namespace qel {

namespace {

bool configHas(std::istream& config, const std::string& option) {
    bool found = false;
    forEachKeyValue(config, [&](const std::string& key, const std::string& value) {
        // found is recomputed on every line and the scan stops at the first match, so a later line
        // cannot clear it; lines without "=", such as "# CONFIG_X is not set", are skipped.
        found = key == option && (value == "y" || value == "m");
        return !found;
    });
    return found;
}

// gunzip reads the compressed file itself, so this process only reads the
// output and no pipe can fill up in both directions.
bool compressedConfigHas(const std::string& path, const std::string& option) {
    try {
        if (!fs::exists(path))
            return false;
        ChildComm gunzip;
        if (!gunzip.findProgram("gunzip"))
            return false;
        gunzip.arguments().insert(gunzip.arguments().end(), {"-c", "--", path});
        gunzip.create(ChildComm::PIPE_OUT | ChildComm::NULL_IN | ChildComm::NULL_ERR);
        std::string text;
        char buffer[4096];
        try {
            while (const std::size_t got = gunzip.readOutput(buffer, sizeof buffer, false, true))
                text.append(buffer, got);
        } catch (const Exception&) {
            // Reaps the child before the read error goes on to the outer handler, which turns it
            // into false.
            gunzip.succeeded();
            throw;
        }
        // A gunzip that did not succeed makes the answer false even when some text was read.
        if (!gunzip.succeeded())
            return false;
        std::istringstream config(text);
        return configHas(config, option);
    } catch (const Exception&) {
        return false;
    }
}

} // namespace

bool kernelHasOption(const std::string& option, const std::string& root) {
    if (compressedConfigHas(underRoot(root, "/proc/config.gz"), option))
        return true;
    struct utsname system;
    if (::uname(&system) != 0)
        return false;
    // uname reports the running kernel, so with another root the file is looked for under that
    // root but named after this kernel.
    std::ifstream config(underRoot(root, std::string("/boot/config-") + system.release));
    return config.is_open() && configHas(config, option);
}

} // namespace qel
