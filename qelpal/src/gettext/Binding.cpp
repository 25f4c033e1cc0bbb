#include "Binding.h"

#include <libintl.h>

#include <set>

namespace qel::gettext_detail {

namespace {

// Filled at start-up, on the main thread, before any other thread translates.
std::set<std::string>& noted() {
    static std::set<std::string> domains;
    return domains;
}

} // namespace

void bind(const char* domain, const std::string& dir) {
    ::bindtextdomain(domain, dir.c_str());
    // Translations come out as UTF-8 whatever the locale's own codeset is.
    ::bind_textdomain_codeset(domain, "UTF-8");
}

void remember(const char* domain) { noted().insert(domain); }

void bindAll(const std::string& dir) {
    for (const std::string& domain : noted())
        bind(domain.c_str(), dir);
}

} // namespace qel::gettext_detail
