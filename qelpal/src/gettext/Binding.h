#pragma once
// The one way text domains are bound to a catalogue directory.
#include <string>

namespace qel::gettext_detail {

// Binds domain to dir with UTF-8 as the codeset of the translations.
void bind(const char* domain, const std::string& dir);

// Notes that domain wants the catalogues of the process, bound or not yet.
void remember(const char* domain);
// Binds every domain noted so far to dir.
void bindAll(const std::string& dir);

} // namespace qel::gettext_detail
