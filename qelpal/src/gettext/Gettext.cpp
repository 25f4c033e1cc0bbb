/*
 * Constructing a Gettext notes its domain with the process's catalogue bindings. When a catalogue
 * directory is already known, it also binds the domain there and makes it the default text domain.
 */
#include "gettext/Gettext.h"

#include "gettext/Binding.h"
#include "Exception.h"
#include "gettext/Locale.h"

#include <cerrno>
#include <libintl.h>

namespace qel {

Gettext::Gettext(const char* domain) : m_domain(domain) {
    gettext_detail::remember(m_domain);
    // With no directory yet, the domain is only noted; a later Locale::useCatalogues binds it.
    if (Locale::m_locale_dir.empty()) {
        return;
    }
    gettext_detail::bind(m_domain, Locale::m_locale_dir);
    if (::textdomain(m_domain) == nullptr) {
        OsError e(errno);
        QEL_LOCATE(e);
        e.raise();
    }
}

} // namespace qel
