/*
 * Detects the distribution, its version and its init system below a root directory. The
 * constructor tries lsb-release first, which can only settle Ubuntu. Failing that, it walks the
 * release file table in DistroId order and hands the first file found to scanVersionInfo(), which
 * parses it in that distribution's way; os-release goes through scanOsRelease(). The default
 * escalation tool follows from the outcome. Distro::instance() keeps one object for the running
 * system, and the output operators name the enum values.
 */
#include "distro/Distro.h"

#include "distro/InitSystem.h"
#include "distro/KeyValueLines.h"
#include "Exception.h"
#include "fs/Ops.h"
#include "fs/StringOps.h"
#include "gettext/Tr.h"

#include <sys/types.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace qel {

namespace {

// Release files under etc/, indexed by DistroId. Red Hat has no file of its
// own here, and the last entry is never looked for.
const char* const release_files[] = {
    "ubuntu-release", "debian_version", "centos-release", "???",         "arch-release",
    "gentoo-release", "os-release",     "SuSE-release",   "bAd_FiLeNaMe"};

const char* const distro_names[] = {"Ubuntu", "Debian",   "CentOS",
                                    "RedHat", "Arch Linux", "Gentoo",
                                    "OpenSuSE", "SuSE Enterprise Server", "Uknown"};

// Scans text with a pattern of up to three %zd conversions; a number the
// text does not supply keeps its earlier value.
void scanNumbers(const std::string& text, const char* pattern, std::size_t* a,
                 std::size_t* b = nullptr, std::size_t* c = nullptr) {
    // Each target's current value is preloaded, so a conversion that sscanf does not fill leaves
    // it unchanged: "7" scanned with "%zd.%zd" sets major to 7 and keeps minor.
    std::size_t* targets[] = {a, b, c};
    ssize_t values[3] = {};
    for (int i = 0; i < 3; ++i)
        if (targets[i])
            values[i] = static_cast<ssize_t>(*targets[i]);
    std::sscanf(text.c_str(), pattern, &values[0], &values[1], &values[2]);
    for (int i = 0; i < 3; ++i)
        if (targets[i])
            *targets[i] = static_cast<std::size_t>(values[i]);
}

std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

template <typename Visit>
void forEachKeyValue(const std::string& path, Visit visit) {
    std::ifstream in(path);
    qel::forEachKeyValue(in, visit);
}

// Drops the first and last character (the quotes) of a text of at least three.
std::string unquoted(const std::string& value) {
    // The ends are not checked to be quotes: "\"13.1\"" gives "13.1", and a value of two
    // characters or fewer comes back as it is.
    return value.size() >= 3 ? value.substr(1, value.size() - 2) : value;
}

} // namespace

std::ostream& operator<<(std::ostream& out, DistroId id) {
    // A value outside the enum prints the name at UNKNOWN_DISTRO instead of indexing past the
    // table.
    const bool known = id >= UBUNTU && id <= UNKNOWN_DISTRO;
    return out << distro_names[known ? id : UNKNOWN_DISTRO];
}

std::ostream& operator<<(std::ostream& out, EscalationTool tool) {
    switch (tool) {
    case SU:
        return out << "su";
    case SUDO:
        return out << "sudo";
    default:
        return out << QEL_TR_INFO("unknown escalation tool");
    }
}

std::ostream& operator<<(std::ostream& out, InitSystem init) {
    switch (init) {
    case SYSTEMD:
        return out << "systemd";
    case UPSTART:
        return out << "upstart";
    case SYSV:
        return out << "UNIX System V";
    case OPENRC:
        return out << "OpenRC";
    default:
        return out << "Unknown Init System";
    }
}

// Trailing slashes of root are dropped before the absolute path is appended: "/mnt//" with
// "/etc/os-release" gives "/mnt/etc/os-release", and "/" gives the path alone.
std::string underRoot(const std::string& root, const std::string& path) {
    std::string::size_type end = root.size();
    while (end > 0 && root[end - 1] == '/')
        --end;
    return root.substr(0, end) + path;
}

bool existsUnderRoot(const std::string& root, const std::string& path) {
    try {
        return fs::exists(underRoot(root, path));
    } catch (const Exception&) {
        return false;
    }
}

const Distro& Distro::instance() {
    // Built from "/" on the first call and shared afterwards; the language runs this
    // initialisation once.
    static const Distro running("/");
    return running;
}

Distro::Distro(const std::string& root) {
    if (existsUnderRoot(root, "/etc/lsb-release") &&
        scanLsbRelease(underRoot(root, "/etc/lsb-release"))) {
        m_default_tool = SUDO;
    } else {
        // The first existing file wins, so the table order decides: when both are present,
        // ubuntu-release is taken before debian_version and os-release before SuSE-release.
        for (int id = UBUNTU; id < UNKNOWN_DISTRO; ++id) {
            const std::string path = std::string("/etc/") + release_files[id];
            if (existsUnderRoot(root, path)) {
                m_distro = static_cast<DistroId>(id);
                scanVersionInfo(underRoot(root, path));
                break;
            }
        }
        // Only Ubuntu defaults to sudo; every other result, an unknown system included, gets su.
        m_default_tool = m_distro == UBUNTU ? SUDO : SU;
    }
    m_init = detectInitSystem(root);
}

bool Distro::scanLsbRelease(const std::string& path) {
    forEachKeyValue(path, [this](const std::string& key, const std::string& value) {
        // When no DISTRIB_ID line says Ubuntu, m_distro keeps its value; if that is
        // UNKNOWN_DISTRO, the false result sends the constructor on to the release files.
        if (key == "DISTRIB_ID") {
            if (value == "Ubuntu")
                m_distro = UBUNTU;
        } else if (m_distro == UNKNOWN_DISTRO) {
            // Lines before the one naming the distribution say nothing.
        } else if (key == "DISTRIB_RELEASE") {
            scanNumbers(value, "%zd.%zd", &m_major, &m_minor);
        } else if (key == "DISTRIB_CODENAME") {
            m_codename = value;
        } else if (key == "DISTRIB_DESCRIPTION") {
            m_description = unquoted(value);
        }
        return true;
    });
    return m_distro != UNKNOWN_DISTRO;
}

void Distro::scanVersionInfo(const std::string& path) {
    std::ostringstream description;
    switch (m_distro) {
    case GENTOO: {
        // The version is the last blank-separated word of the first line: "... release 2.2" gives
        // 2 and 2 and the description "Gentoo 2.2"; a line without a blank leaves everything as it
        // was.
        const std::string line = firstLine(path);
        const std::string::size_type blank = line.rfind(' ');
        if (blank == std::string::npos)
            return;
        scanNumbers(line.substr(blank + 1), "%zd.%zd", &m_major, &m_minor);
        description << "Gentoo " << m_major << '.' << m_minor;
        break;
    }
    case CENTOS: {
        std::vector<std::string> words;
        fs::split(firstLine(path), ' ', words);
        // Expects a line like "CentOS release 6.5 (Final)": the third word holds the version,
        // giving 6 and 5.
        if (words.size() < 3 || words[1] != "release")
            return;
        scanNumbers(words[2], "%zd.%zd", &m_major, &m_minor);
        description << "CentOS " << m_major << '.' << m_minor;
        break;
    }
    case ARCH:
        description << "Arch Linux";
        break;
    case OPENSUSE:
        scanOsRelease(path);
        return;
    case SLES:
        // VERSION = 11 and PATCHLEVEL = 3 give "SLES 11 SP3"; a missing key keeps its earlier
        // number.
        forEachKeyValue(path, [this](const std::string& key, const std::string& value) {
            if (key == "VERSION")
                scanNumbers(value, "%zd", &m_major);
            else if (key == "PATCHLEVEL")
                scanNumbers(value, "%zd", &m_minor);
            return true;
        });
        description << "SLES " << m_major << " SP" << m_minor;
        break;
    case DEBIAN: {
        // A first line "7.4" sets 7 and 4 and keeps the patch number. Majors 5 to 7 map onto the
        // codenames at m_major - 5, here index 2, which gives wheezy.
        scanNumbers(firstLine(path), "%zd.%zd.%zd", &m_major, &m_minor, &m_patch);
        static const char* const codenames[] = {"lenny", "squeeze", "wheezy"};
        if (m_major >= 5 && m_major <= 7)
            m_codename = codenames[m_major - 5];
        description << "Debian " << m_major << '.' << m_minor << '.' << m_patch << " ("
                    << m_codename << ')';
        break;
    }
    default:
        // Distributions without a parsing rule here, such as Ubuntu found by its release file,
        // keep their description unchanged.
        return;
    }
    m_description = description.str();
}

// Any distribution now ships an os-release file, so one that does not name
// openSUSE makes the system unknown rather than failing the detection.
void Distro::scanOsRelease(const std::string& path) {
    bool named_opensuse = false;
    forEachKeyValue(path, [&](const std::string& key, const std::string& value) {
        if (key == "ID") {
            // An ID other than "opensuse" returns false and stops the scan; values taken from
            // lines before ID are then undone by forget().
            named_opensuse = value == "opensuse";
            return named_opensuse;
        }
        if (key == "VERSION") {
            std::vector<std::string> words;
            fs::split(value, ' ', words, true);
            if (words.size() >= 2)
                m_codename = words[1];
            if (value.size() >= 3)
                m_description = unquoted(value);
        } else if (key == "VERSION_ID") {
            // VERSION_ID carries its quotes in the value: "\"13.1\"" gives 13 and 1.
            scanNumbers(value, "\"%zd.%zd\"", &m_major, &m_minor);
        }
        return true;
    });
    if (!named_opensuse)
        forget();
}

void Distro::forget() {
    m_distro = UNKNOWN_DISTRO;
    m_major = m_minor = m_patch = 0;
    m_codename.clear();
    m_description.clear();
}

} // namespace qel
