/*
 * Decides, from the environment and from whether each standard stream is a terminal, whether
 * standard output shows progress and whether standard output and standard error get colour. Later
 * writers read these shared flags.
 */
#include "term/Color.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace qel::term {

void Terminal::setup() {
    const char* type = std::getenv("TERM");
    m_stdout_progress = ::isatty(STDOUT_FILENO) == 1 && type != nullptr && *type != '\0' &&
                        std::strcmp(type, "dumb") != 0;
    m_stdout_color = false;
    m_stderr_color = false;
    // QEL_NO_COLOR turns colour off when it is set to any value, even an empty one, and it wins
    // over QEL_FORCE_COLOR.
    if (std::getenv("QEL_NO_COLOR"))
        return;
    if (std::getenv("QEL_FORCE_COLOR")) {
        m_stdout_color = true;
        m_stderr_color = true;
        return;
    }
    m_stdout_color = ::isatty(STDOUT_FILENO) == 1;
    m_stderr_color = ::isatty(STDERR_FILENO) == 1;
}

} // namespace qel::term
