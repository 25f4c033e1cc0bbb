#include "product/GlobalConfig.h"
#include "product/Product.h"

#include "Exception.h"
#include "StrUtil.h"
#include "fs/Ops.h"
#include "fs/File.h"
#include "fs/Path.h"
#include "gettext/Tr.h"

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <memory>

namespace qel {
namespace product {

ConfigError fileError(const fs::Path& path) {
    return ConfigError(aux::format(QEL_TR_INFO("The global product configuration file '%s' "
                                               "contains errors:"),
                                   path.c_str()),
                       QEL_TR_INFO("Config Error"));
}

namespace {

// libconfig follows include chains no deeper than this.
const int max_include_depth = 10;

// Whether the line that starts at line is an "@include" as libconfig reads
// it: a quoted name in which \\ and \" stand for \ and ".
bool includeAt(const std::string& text, size_t line, std::string& name) {
    static const std::string keyword = "@include";
    size_t p = text.find_first_not_of(" \t", line);
    if (p == std::string::npos || text.compare(p, keyword.size(), keyword) != 0)
        return false;
    p += keyword.size();
    const size_t quote = text.find_first_not_of(" \t", p);
    if (quote == p || quote == std::string::npos || text[quote] != '"')
        return false;
    name.clear();
    for (p = quote + 1; p < text.size() && text[p] != '"'; ++p) {
        if (text[p] == '\\' && p + 1 < text.size() && (text[p + 1] == '\\' || text[p + 1] == '"'))
            ++p;
        name += text[p];
    }
    return true;
}

std::vector<std::string> includedFiles(const std::string& text) {
    std::vector<std::string> files;
    std::string name;
    for (size_t line = 0;;) {
        if (includeAt(text, line, name))
            files.push_back(name);
        const size_t end = text.find('\n', line);
        if (end == std::string::npos)
            return files;
        line = end + 1;
    }
}

// libconfig opens the file and every file it includes with fopen, which
// waits for ever on a named pipe: each of them must be a regular file. A
// file that cannot be opened is left to libconfig to report (false); text
// receives the file's content.
bool assureRegularFiles(const fs::Path& path, const std::string& file, int depth,
                        std::string& text) {
    fs::StreamFile in;
    try {
        in.open(file, fs::File::READ, fs::File::NO_WAIT);
    } catch (const FsError&) {
        return false;
    }
    if (!fs::Info::get(in.fd()).isRegular()) {
        ConfigError e(aux::format(QEL_TR_INFO("The global product configuration file '%s' "
                                              "cannot be read:"),
                                  path.c_str()),
                      QEL_TR_INFO("Config Error"));
        QEL_LOCATE(e);
        e.stream() << "\n" << aux::format(QEL_TR_INFO("'%s' is not a regular file."),
                                          file.c_str())
                   << "\n";
        e.raise();
    }
    text.clear();
    char buffer[8192];
    while (const ssize_t got = in.read(buffer, sizeof buffer))
        text.append(buffer, static_cast<size_t>(got));
    if (depth == max_include_depth)
        return true;
    std::string included_text;
    for (const std::string& included : includedFiles(text))
        assureRegularFiles(path, included, depth + 1, included_text);
    return true;
}

// A syntax error at line of file (the configuration file itself when null).
[[noreturn]] void raiseParseError(const fs::Path& path, const char* file, int line,
                                  const char* error) {
    ConfigError e = fileError(path);
    e.setLocation(__FILE__, __LINE__, "openConfig");
    e.stream() << "\n" << (file ? file : path.c_str()) << ":" << line << " - " << error << "\n";
    e.raise();
}

// Top-level settings per part: each parse costs time that grows with the
// square of this.
const size_t settings_per_part = 64;

// Offsets just behind the ';' or ',' that end top-level settings: outside
// strings, comments and brackets. Settings without either are not cut.
std::vector<size_t> settingEnds(const std::string& text) {
    std::vector<size_t> ends;
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\')
                    ++i;
        } else if (c == '#' || (c == '/' && next == '/')) {
            i = std::min(text.find('\n', i), text.size());
        } else if (c == '/' && next == '*') {
            const size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 1;
        } else if (c == '{' || c == '[' || c == '(') {
            ++depth;
        } else if (c == '}' || c == ']' || c == ')') {
            --depth;
        } else if ((c == ';' || c == ',') && depth == 0) {
            ends.push_back(i + 1);
        }
    }
    return ends;
}

} // namespace

bool openConfig(const fs::Path& path, libconfig::Config& config) {
    std::string text;
    assureRegularFiles(path, path.str(), 0, text);
    try {
        config.readFile(path.c_str());
    } catch (const libconfig::ParseException& parse) {
        raiseParseError(path, parse.getFile(), parse.getLine(), parse.getError());
    } catch (const libconfig::FileIOException&) {
        return false;
    }
    return true;
}

bool ConfigParts::read(const fs::Path& path) {
    m_parts.clear();
    m_settings.clear();
    m_names.clear();
    std::string text;
    if (!assureRegularFiles(path, path.str(), 0, text))
        return false;
    std::vector<size_t> cuts;
    const std::vector<size_t> ends = settingEnds(text);
    for (size_t i = settings_per_part - 1; i < ends.size(); i += settings_per_part)
        cuts.push_back(ends[i]);
    cuts.push_back(text.size());
    size_t start = 0;
    int first_line = 1;
    for (const size_t end : cuts) {
        const std::string part = text.substr(start, end - start);
        auto config = std::make_unique<libconfig::Config>();
        try {
            config->readString(part);
        } catch (const libconfig::ParseException& parse) {
            // Lines of an included file are its own.
            const int line = parse.getFile() ? parse.getLine() : parse.getLine() + first_line - 1;
            raiseParseError(path, parse.getFile(), line, parse.getError());
        }
        const libconfig::Setting& root = config->getRoot();
        for (int i = 0; i < root.getLength(); ++i) {
            // libconfig refuses a name twice within a part; across parts too.
            if (!m_settings.emplace(root[i].getName(), &root[i]).second) {
                raiseParseError(path, nullptr,
                                static_cast<int>(root[i].getSourceLine()) + first_line - 1,
                                "duplicate setting name");
            }
            m_names.push_back(root[i].getName());
        }
        m_parts.push_back(std::move(config));
        first_line += static_cast<int>(std::count(part.begin(), part.end(), '\n'));
        start = end;
    }
    return true;
}

const libconfig::Setting* ConfigParts::find(const std::string& name) const {
    const auto found = m_settings.find(name);
    return found == m_settings.end() ? nullptr : found->second;
}

namespace {

[[noreturn]] void raiseWriteError(const char* message, const char* function,
                                  const Exception& cause) {
    DynError e(message, nullptr);
    e.setLocation(__FILE__, __LINE__, function);
    e.setCause(cause);
    e.raise();
}

} // namespace

namespace {

// The kernel's own limit on links followed in one lookup.
const int max_link_hops = 40;

// The file that a write to path reaches: symbolic links are followed one by
// one, so that one whose file does not exist yet leads to where that file
// will be.
std::string writtenFile(std::string path) {
    for (int hops = 0; hops <= max_link_hops; ++hops) {
        try {
            if (!fs::Info::get(path, false).isLink())
                return path;
        } catch (const NoSuchFileError&) {
            return path;
        }
        std::string target;
        fs::readlink(path, target);
        if (!fs::isAbsolute(target)) {
            fs::parent(path);
            target = path + "/" + target;
        }
        path = target;
    }
    QEL_THROW(FsError, path, ELOOP);
}

} // namespace

void writeConfig(libconfig::Config& config, const fs::Path& file, const char* message,
                 const char* function) {
    // A symbolic link stays one: the file it leads to is replaced, by a
    // temporary file beside that one.
    std::string target;
    try {
        target = writtenFile(file.str());
    } catch (const Exception& cause) {
        raiseWriteError(message, function, cause);
    }
    const fs::Path path(target);
    const std::string temp = path.str() + ".new";
    try {
        config.setTabWidth(0);
        config.writeFile(temp.c_str());
        // libconfig does not report a short write: read the copy back
        // before it replaces the file.
        libconfig::Config check;
        check.readFile(temp.c_str());
        try {
            const fs::Info old = fs::Info::get(path, true);
            fs::Access access;
            access.uid = old.uid();
            access.gid = old.gid();
            access.mode = old.mode() & 07777;
            fs::setAccessPriv(temp.c_str(), -1, access);
        } catch (const NoSuchFileError&) {
        }
        fs::rawMove(temp, path, true);
    } catch (const libconfig::ConfigException&) {
        const int err = errno;
        fs::tryRemove(temp);
        raiseWriteError(message, function, FsError(path, err == 0 ? EIO : err));
    } catch (const Exception& cause) {
        fs::tryRemove(temp);
        raiseWriteError(message, function, cause);
    }
}

} // namespace product

bool Product::loadConfig() {
    product::ConfigParts config;
    if (!config.read(m_global_cfg)) {
        return false;
    }
    const libconfig::Setting* found = config.find(sectionName());
    if (!found) {
        return false;
    }
    const libconfig::Setting& entry = *found;
    if (!entry.lookupValue("root", m_root)) {
        std::cerr << QEL_TR_INFO("Strange product section in global configuration file. "
                                 "Missing root setting.")
                  << std::endl;
        return false;
    }
    entry.lookupValue("arch", m_build.arch);
    entry.lookupValue("os", m_build.os);
    entry.lookupValue("build_type", m_build.build_type);
    entry.lookupValue("build_label", m_build.build_label);
    entry.lookupValue("lib_type", m_build.lib_type);
    entry.lookupValue("version_nr", m_build.version_nr);
    entry.lookupValue("build_nr", m_build.build_nr);
    entry.lookupValue("group", m_group);
    return true;
}

namespace {

void setString(libconfig::Setting& entry, const char* name, const std::string& value) {
    if (!entry.exists(name)) {
        entry.add(name, libconfig::Setting::TypeString);
    }
    entry[name] = value;
}

} // namespace

void Product::saveConfig() const {
    if (m_root.empty()) {
        QEL_THROW(UsageError, "Tried to save an empty root");
    }
    libconfig::Config config;
    product::openConfig(m_global_cfg, config);
    try {
        libconfig::Setting& root = config.getRoot();
        if (!root.exists(sectionName())) {
            root.add(sectionName(), libconfig::Setting::TypeGroup);
        }
        libconfig::Setting& entry = root[sectionName()];
        setString(entry, "root", m_root);
        setString(entry, "arch", m_build.arch);
        setString(entry, "os", m_build.os);
        setString(entry, "build_type", m_build.build_type);
        setString(entry, "build_label", m_build.build_label);
        setString(entry, "lib_type", m_build.lib_type);
        setString(entry, "build_nr", m_build.build_nr);
        setString(entry, "version_nr", m_build.version_nr);
        if (!m_group.empty()) {
            setString(entry, "group", m_group);
        }
    } catch (const libconfig::SettingException& e) {
        // An entry of the wrong type: reported like any other fault of the
        // file instead of escaping as a foreign exception.
        ConfigError error = product::fileError(m_global_cfg);
        QEL_LOCATE(error);
        error.stream() << "\n" << e.getPath() << " - " << e.what() << "\n";
        error.raise();
    }
    product::writeConfig(config, m_global_cfg,
                         QEL_TR_INFO("Error writing the global product configuration file."),
                         "saveConfig");
}

void Product::purgeConfig() const {
    libconfig::Config config;
    if (!product::openConfig(m_global_cfg, config)) {
        return;
    }
    libconfig::Setting& root = config.getRoot();
    if (!root.exists(sectionName())) {
        return;
    }
    root.remove(sectionName());
    // Without entries the file goes, but a linked file is left empty.
    if (root.getLength() == 0 && !fs::Info::get(m_global_cfg, false).isLink()) {
        fs::removeFile(m_global_cfg);
        return;
    }
    product::writeConfig(config, m_global_cfg,
                         QEL_TR_INFO("Error purging the global product configuration file."),
                         "purgeConfig");
}

std::vector<Product> Product::installedProducts() {
    std::vector<Product> products;
    product::ConfigParts config;
    if (config.read(m_global_cfg)) {
        // Entries are named by section, which for some kinds is not the
        // code name; names that are no product's section are skipped.
        for (const std::string& name : config.names()) {
            const ProductKind kind = Product::kindOfSection(name);
            if (kind != INVALID_PRODUCT) {
                products.emplace_back(kind);
            }
        }
    }
    return products;
}

} // namespace qel
