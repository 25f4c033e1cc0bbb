// Unpacking the contained archive with the system's tar.
#include "app/RootInstaller.h"

#include <iostream>

#include "Exception.h"
#include "StrUtil.h"
#include "console/WrapText.h"
#include "fs/Dir.h"
#include "fs/Ops.h"
#include "fs/Path.h"
#include "fs/Trust.h"
#include "gettext/Tr.h"
#include "payload/Space.h"
#include "term/Color.h"

namespace qel {

// Returns the shared call to a blank state, so that a child run before, such as the checksum run
// in verifyData, leaves no arguments, streams, work directory or death signal behind for the next
// program.
void TarInstaller::resetCall() {
    m_call.arguments().clear();
    m_call.setProgram("");
    m_call.setStdout(-1);
    m_call.setStderr(-1);
    m_call.setStdin(-1);
    m_call.setWorkDir("");
    m_call.setParentDeathSignal(0);
}

// On success findProgram leaves the located program as the first argument, which the messages here
// and in extractArchive print and to which extractArchive appends tar's options. markStep tells
// whether a step line is open: unpackData passes true, unpackPrivately false.
bool TarInstaller::findTar(bool verbose, bool markStep) {
    resetCall();
    if (m_call.findProgram("tar")) {
        if (verbose) {
            term::ColorGuard guard(term::vc_guard);
            std::cout << "\n-- "
                      << aux::format(QEL_TR("using '%s' for unpacking installation data"),
                                     m_call.arguments()[0].c_str())
                      << '\n';
        }
        return true;
    }
    if (markStep)
        printFailed();
    term::ColorGuard guard(term::ec_guard);
    std::cerr << aux::format(QEL_TR("Unable to find the '%s' utility"), "tar") << '\n';
    return false;
}

// Sends the m_data_size bytes that start at m_data_offset in m_exe to the child's standard input.
// A failure comes back as an owned clone instead of propagating, so that the caller can still
// collect the child's result before it reports; null means all was written.
std::unique_ptr<Exception> TarInstaller::feedArchive(fs::TransferObserver* progress) {
    try {
        m_call.writeInputFrom(m_exe, m_data_offset, m_data_size, progress);
        // Closing the input is what lets the child see the end of the data; without it the child
        // would keep waiting for more.
        m_call.closeInput();
    } catch (const Exception& e) {
        return std::unique_ptr<Exception>(e.clone());
    }
    return nullptr;
}

int TarInstaller::lastExitCode() const {
    return m_call.lastResult().exitCode();
}

// The directory comes from the unpack option first, then from the temp dir option, else from
// fs::tempdir with a fixed prefix. The steps run in order: trust and creation, free space,
// locating tar, and only then extraction, so no child starts for a target that is already refused.
bool RootInstaller::unpackData() {
    const bool verbose = m_verbose.isSet();
    if (m_unpack.isSet()) {
        m_tempdir = fs::Path(m_unpack.getValue()).str();
    } else if (m_tempdir_arg.isSet()) {
        m_tempdir = fs::Path(m_tempdir_arg.getValue()).str();
    } else {
        m_tempdir = fs::Path("/tmp/qel_install.").str();
        fs::tempdir(m_tempdir);
    }
    announceTarget(verbose);
    std::cout << QEL_TR("Unpacking installation data... ") << std::flush;
    // The switch with which the user chooses another directory.
    const std::string option = "--" + (m_unpack.isSet() ? m_unpack : m_tempdir_arg).getName();
    if (!prepareTarget(verbose))
        return false;
    // An empty answer means there is room. Otherwise the message names option, so the user learns
    // which switch picks another place.
    const std::string shortage = payload::spaceShortage(m_tempdir, option.c_str());
    if (!shortage.empty()) {
        printFailed();
        term::ColorGuard guard(term::ec_guard);
        std::cerr << wrapText(shortage) << std::endl;
        return false;
    }
    if (!findTar(verbose, true))
        return false;
    // Skipped for an unpack directory that the user gave.
    if (!m_unpack.isSet())
        tellFirstRun(m_tempdir);
    if (!extractArchive(option.c_str(), true))
        return false;
    printSucceeded();
    return true;
}

// The private area is created only once, so a second call reuses it. A null option keeps
// extractArchive from suggesting another directory, and the && chain stops at the first failing
// step.
bool RootInstaller::unpackPrivately() {
    const bool verbose = m_verbose.isSet();
    try {
        if (!m_private.created())
            m_private.create();
        m_tempdir = m_private.path() + "/data";
        announceTarget(verbose);
        // A single mkdir suffices, because the private area above it exists at this point.
        fs::mkdir(m_tempdir);
    } catch (const Exception& e) {
        term::ColorGuard guard(term::ec_guard);
        std::cerr << QEL_TR("Error creating the temporary directory:") << '\n'
                  << describe(e) << std::endl;
        return false;
    }
    // Without a step line of its own: the unprivileged run has shown it.
    return findTar(verbose, false) && extractArchive(nullptr, false) && routineCanRun(false);
}

void RootInstaller::announceTarget(bool verbose) const {
    if (!verbose)
        return;
    term::ColorGuard guard(term::vc_guard);
    std::cout << "\n-- "
              << aux::format(QEL_TR("extracting temporary installation data into '%s'"),
                             m_tempdir.c_str())
              << '\n';
}

// Builds on the arguments that findTar left: the bundled tar letters x and z extract a
// gzip-compressed archive. The child runs in m_tempdir with its input fed from the embedded data.
bool RootInstaller::extractArchive(const char* option, bool markStep) {
    m_call.setWorkDir(m_tempdir);
    m_call.arguments().push_back("xz");
    // Under the compatibility switch the GNU tar option that silences timestamp warnings is left
    // out.
    if (!m_compatibility.isSet())
        m_call.arguments().push_back("--warning=no-timestamp");
    m_call.create(ChildComm::PIPE_IN);
    std::unique_ptr<Exception> write_error = feedArchive(stepProgress());
    // Asked only after feeding, whatever the feed's outcome, so that the child's end is known
    // before lastEndedByQuit and lastExitCode are read.
    const bool unpacked = m_call.succeeded();
    // Without a step line no mark takes the progress away: it goes now,
    // before any message.
    if (!markStep)
        endProgress();
    if (lastEndedByQuit()) {
        // The user stopped tar (the broken pipe follows from that). The
        // partial tree is entered like a complete one, so that the cleanup
        // leaves and removes it the same way.
        if (markStep)
            printFailed();
        m_result = 3;
        m_dirs.push(m_tempdir);
        return false;
    }
    // No return yet: the child's own failure is still reported below, and both results decide the
    // outcome together.
    if (write_error) {
        if (markStep)
            printFailed();
        term::ColorGuard guard(term::ec_guard);
        std::cerr << aux::format(QEL_TR("Error writing contained tar data to '%s':"),
                                 m_call.arguments()[0].c_str())
                  << '\n' << describe(*write_error) << '\n';
    }
    if (!unpacked) {
        // The mark stands once, also after a failed write.
        if (markStep && !write_error)
            printFailed();
        term::ColorGuard guard(term::ec_guard);
        std::cerr << aux::format(QEL_TR("Error unpacking the contained tarball. '%s' exited "
                                        "with '%d'."),
                                 m_call.arguments()[0].c_str(), lastExitCode())
                  << std::endl;
        // Only the user's own directory is the user's to choose.
        const std::string run_out = option ? payload::spaceRunOut(m_tempdir, option) : "";
        // Only a non-empty answer adds a hint about space running out.
        if (!run_out.empty())
            std::cerr << wrapText(run_out) << std::endl;
    }
    // Data that tar did not read is no complete unpacking, whatever tar says.
    if (!unpacked || write_error)
        return false;

    std::string top;
    if (!singleEntry(top, markStep))
        return false;
    // When the archive held no entries, top stays empty and the directory itself is pushed, with a
    // trailing slash.
    m_dirs.push(m_tempdir + "/" + top);
    m_product.writeDescription("qel.info");
    return true;
}

// An absent directory is created and its trust is judged again afterwards. An existing one is
// accepted only if it is an empty directory. Anything else, such as a plain file, fails with
// printFailed.
bool RootInstaller::prepareTarget(bool verbose) {
    if (!trustedTempdir())
        return false;
    if (!fs::exists(m_tempdir)) {
        if (verbose) {
            term::ColorGuard guard(term::vc_guard);
            std::cout << "\n-- "
                      << aux::format(QEL_TR("creating directory '%s'"), m_tempdir.c_str())
                      << std::endl;
        }
        try {
            fs::makedirs(m_tempdir);
        } catch (const Exception& e) {
            printFailed();
            term::ColorGuard guard(term::ec_guard);
            std::cerr << QEL_TR("Error creating the temporary directory:") << '\n'
                      << describe(e) << std::endl;
            return false;
        }
        // Another user may have made it first.
        return trustedTempdir();
    }
    if (fs::Info::get(m_tempdir, true).isDir()) {
        // Any earlier content would be mixed with the unpacked tree, and singleEntry would then
        // count it as a second entry.
        if (fs::Dir::isEmptyDir(m_tempdir))
            return true;
        printFailed();
        term::ColorGuard guard(term::wc_guard);
        std::cerr << aux::format(QEL_TR("The given path '%s' already contains data. Refusing "
                                        "to unpack data into non-empty directory."),
                                 m_tempdir.c_str())
                  << '\n';
        return false;
    }
    printFailed();
    term::ColorGuard guard(term::wc_guard);
    std::cout << fs::cwd() << std::endl;
    std::cerr << aux::format(QEL_TR("The given path '%s' is already existing but not a "
                                    "directory"),
                             m_tempdir.c_str())
              << '\n';
    return false;
}

// Only a path that comes from the temp dir option, without the unpack option, is judged. The
// generated default and an unpack directory pass unchecked.
bool RootInstaller::trustedTempdir() {
    if (!m_tempdir_arg.isSet() || m_unpack.isSet())
        return true;
    const std::string refusal = tempdirRefusal();
    if (refusal.empty())
        return true;
    printFailed();
    term::ColorGuard guard(term::ec_guard);
    std::cerr << wrapText(refusal) << std::endl;
    return false;
}

// The returned text is the reason for refusal, empty when the path is accepted. The path is
// examined without following a final link. A directory that does not exist yet skips the checks of
// its own and goes straight to its ancestors.
std::string RootInstaller::tempdirRefusal() const {
    const char* dir = m_tempdir.c_str();
    try {
        const fs::Info info = fs::Info::get(m_tempdir, false);
        if (info.isLink())
            return aux::format(QEL_TR("The temporary directory '%s' is a symbolic link. Please "
                                      "give the path of a real directory."),
                               dir);
        if (!info.isDir())
            return ""; // reported as no directory
        // Owned by the user or by root passes. For example, a directory of uid 0 is accepted for
        // any user.
        if (info.uid() != m_privilege.user().uid() && info.uid() != 0)
            return aux::format(QEL_TR("The temporary directory '%s' belongs to another user. "
                                      "Please give a directory of your own."),
                               dir);
        // For example, mode 0775 carries the group write bit and is refused, while 0755 passes.
        if (info.mode() & (S_IWGRP | S_IWOTH))
            return aux::format(QEL_TR("Other users may write into the temporary directory "
                                      "'%s'. Please give a directory that only you can write "
                                      "into."),
                               dir);
    } catch (const NoSuchFileError&) {
        // Its parents are judged all the same: it is created below them.
    }
    // Whoever controls a directory above it can replace it.
    const fs::UntrustedDir above = fs::untrustedAncestor(m_tempdir, {m_privilege.user().uid(), 0});
    if (above.reason == fs::UntrustedDir::OWNER)
        return aux::format(QEL_TR("The directory '%1$s' on the path of the temporary directory "
                                  "'%2$s' belongs to another user. Please give a directory whose "
                                  "path only you and root control."),
                           above.path.c_str(), dir);
    if (above.reason == fs::UntrustedDir::WRITABLE)
        return aux::format(QEL_TR("Other users may write into the directory '%1$s' on the path "
                                  "of the temporary directory '%2$s' and could replace what lies "
                                  "below it. Please give a directory whose path only you and "
                                  "root control."),
                           above.path.c_str(), dir);
    return "";
}

// Fails at the second real entry, after name has taken the first. With no entries it returns true
// and leaves name as it was.
bool RootInstaller::singleEntry(std::string& name, bool markStep) {
    fs::Dir dir;
    dir.open(m_tempdir);
    bool first = true;
    while (dir.nextEntry()) {
        const std::string& entry = dir.entryName();
        if (entry == "." || entry == "..")
            continue;
        if (!first) {
            if (markStep)
                printFailed();
            term::ColorGuard guard(term::ec_guard);
            std::cerr << aux::format(QEL_TR("More than one directory entries in %s."),
                                     m_tempdir.c_str())
                      << std::endl;
            return false;
        }
        name = entry;
        first = false;
    }
    return true;
}

} // namespace qel
