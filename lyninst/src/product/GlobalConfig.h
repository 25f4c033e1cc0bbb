#pragma once
// Reading and writing the global product configuration file with libconfig.
#include "Exception.h"
#include "fs/Path.h"

#include <libconfig.h++>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qel::product {

// Reads path into config. A missing or unreadable file gives false; a file
// with syntax errors raises qel::ConfigError naming the file and the line.
// The error for a fault in the file at path.
ConfigError fileError(const fs::Path& path);

bool openConfig(const fs::Path& path, libconfig::Config& config);

// The file read for looking entries up, in parts of a few dozen top-level
// settings: libconfig looks every new setting up among its siblings, so
// that a single parse costs time growing with the square of their number.
class ConfigParts {
public:
    // As openConfig: false for a missing or unreadable file, qel::ConfigError
    // (lines counted in the whole file) for syntax errors and for a name
    // given twice.
    bool read(const fs::Path& path);
    // The top-level setting of that name; null when there is none.
    const libconfig::Setting* find(const std::string& name) const;
    // The names of the top-level settings, in file order.
    const std::vector<std::string>& names() const { return m_names; }

private:
    std::vector<std::unique_ptr<libconfig::Config>> m_parts;
    std::unordered_map<std::string, const libconfig::Setting*> m_settings;
    std::vector<std::string> m_names;
};

// Replaces the file at path by config without ever leaving a partly written
// file behind; failures raise qel::DynError with message and an FsError
// cause, located in function, the caller's operation.
void writeConfig(libconfig::Config& config, const fs::Path& path, const char* message,
                 const char* function);

} // namespace qel::product
