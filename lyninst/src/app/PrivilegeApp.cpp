/*
 * Recognises the privileged rerun by its final argument and, in that run only, fixes PATH and
 * empties the locale variable; the constructor adds the su and sudo switches to the parser.
 */
#include "app/PrivilegeApp.h"

#include "gettext/Locale.h"
#include "gettext/Tr.h"
#include "proc/Process.h"

#include <cstring>

namespace qel {

namespace {

const char* const root_program_path =
    "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

} // namespace

bool PrivilegeApp::isReinvoked(int argc, char* const* argv) {
    // The argc check keeps argv[argc - 1] in range: with argc 0 the run counts as unprivileged.
    return argc > 0 && std::strcmp(argv[argc - 1], reinvoked_marker) == 0;
}

void PrivilegeApp::settleEnvironment(int argc, char* const* argv) {
    if (!isReinvoked(argc, argv))
        return;
    proc::Env::set("PATH", root_program_path);
    // Set but empty: no catalogues at all.
    proc::Env::set(Locale::m_locale_env, "");
}

PrivilegeApp::InfoDomain::InfoDomain() {
    Locale::bindDomain("lyninfo");
    Privilege::locateTools();
}

// m_info_domain is declared before m_sudo and m_su, so its domain is bound before their texts are
// translated.
PrivilegeApp::PrivilegeApp(int argc, char** argv)
    : AppBase(argc, argv, false, Locale::ENVIRONMENT),
      m_sudo("", "sudo", QEL_TR_INFO("Force use of 'sudo' for gaining root privileges."), false),
      m_su("", "su", QEL_TR_INFO("Force use of 'su' for gaining root privileges."), false),
      m_distro(&Distro::instance()) {
    m_cmd.add(m_sudo);
    m_cmd.add(m_su);
}

} // namespace qel
