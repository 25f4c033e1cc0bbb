/*
 * Makes a fresh directory below a parent that no user but root could rename or replace, and
 * removes it with its contents on remove(), on the next create() or on destruction.
 */
#include "payload/PrivateDir.h"

#include "Exception.h"
#include "fs/Ops.h"
#include "fs/Path.h"
#include "fs/Recurser.h"
#include "fs/Trust.h"

#include <cerrno>

namespace qel::payload {

PrivateDir::~PrivateDir() { remove(); }

const std::string& PrivateDir::create(const std::string& parent) {
    remove();
    if (fs::untrustedAncestor(parent, {0}))
        QEL_THROW(FsError, parent, EPERM);
    std::string path = fs::Path(parent).str() + "/qel_root.";
    fs::tempdir(path);
    m_path = path;
    return m_path;
}

bool PrivateDir::remove() noexcept {
    if (m_path.empty())
        return true;
    try {
        aux::Remover().run(m_path);
        // Cleared only after success, so a failed removal leaves created() true and a later
        // remove() can try again.
        m_path.clear();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

} // namespace qel::payload
