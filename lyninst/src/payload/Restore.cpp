// Putting back an earlier installation of the product from a backup archive.
#include "app/RootInstaller.h"

#include <algorithm>
#include <iostream>

#include "StrUtil.h"
#include "console/Question.h"
#include "console/WrapText.h"
#include "fs/DirStack.h"
#include "fs/File.h"
#include "fs/Ops.h"
#include "fs/Path.h"
#include "fs/Recurser.h"
#include "fs/Transfer.h"
#include "fs/Trust.h"
#include "gettext/Tr.h"
#include "payload/BackupListing.h"
#include "payload/PrivateDir.h"
#include "term/Color.h"

namespace qel {
namespace {

// A message about the archive: wrapped, in the error colour, on standard output.
void reportArchive(const std::string& text) {
    term::ColorGuard guard(term::ec_guard);
    std::cout << wrapText(text) << std::endl;
}

void reportNotRegular(const std::string& archive) {
    reportArchive(aux::format(QEL_TR("The backup archive file %s is not a regular file. Cannot "
                                     "continue."),
                              archive.c_str()));
}

// Why root will not restore the archive: a reason, then the way out.
void reportUntrusted(const std::string& reason) {
    reportArchive(reason + " " +
                  QEL_TR("Only an archive that only root could have written is restored: as "
                         "root, copy it into /var/backups/qel first."));
}

// Copies the archive into copy if only root could have written it: the
// file as opened, and every directory it lies in.
bool copyTrustedArchive(const std::string& archive, const std::string& copy) {
    fs::File source;
    source.open(archive, fs::File::READ, fs::File::NO_WAIT);
    const fs::Info info = fs::Info::get(source.fd());
    const char* name = archive.c_str();
    if (!info.isRegular()) {
        reportNotRegular(archive);
        return false;
    }
    if (info.uid() != 0) {
        reportUntrusted(aux::format(QEL_TR("The backup archive file %s does not belong to "
                                           "root."),
                                    name));
        return false;
    }
    if (info.mode() & (S_IWGRP | S_IWOTH)) {
        reportUntrusted(aux::format(QEL_TR("Other users than root may write the backup "
                                           "archive file %s."),
                                    name));
        return false;
    }
    std::string real = archive;
    fs::assignCanonical(real);
    const fs::UntrustedDir above = fs::untrustedAncestor(fs::Path(real).parent(), {0});
    if (above.reason == fs::UntrustedDir::OWNER) {
        reportUntrusted(aux::format(QEL_TR("The backup archive file %1$s lies below '%2$s', "
                                           "which belongs to another user than root."),
                                    name, above.path.c_str()));
        return false;
    }
    if (above.reason == fs::UntrustedDir::WRITABLE) {
        reportUntrusted(aux::format(QEL_TR("The backup archive file %1$s lies below '%2$s', "
                                           "into which other users than root may write."),
                                    name, above.path.c_str()));
        return false;
    }
    // The path judged must still lead to the file opened.
    const fs::Info now = fs::Info::get(real, false);
    if (now.stat().st_dev != info.stat().st_dev || now.stat().st_ino != info.stat().st_ino) {
        reportArchive(aux::format(QEL_TR("The backup archive file %s was replaced while it "
                                         "was examined. Cannot continue."),
                                  name));
        return false;
    }
    fs::File target;
    target.open(copy, fs::File::WRITE, fs::File::EXCLUSIVE);
    fs::transfer(source, 0, static_cast<uint64_t>(info.stat().st_size), target);
    return true;
}

// Names the members of a kind that a backup never holds, after the text.
void reportMembers(const std::string& text, const std::vector<std::string>& members) {
    reportArchive(text);
    for (const std::string& member : members)
        std::cout << "- '" << member << "'\n";
}

// Whether the listing holds only what a backup of the product holds;
// otherwise names the first offending members of each kind.
bool acceptableMembers(const std::string& archive, const std::string& product,
                       const payload::BackupListing& listing) {
    const size_t most = 5;
    const char* name = archive.c_str();
    const std::string& root = listing.productRoot();
    const std::vector<std::string> stray = listing.strayMembers(most);
    if (!stray.empty())
        reportMembers(aux::format(QEL_TR("The backup archive file %1$s holds files that a "
                                         "backup of %2$s never holds: they lie outside '%3$s' "
                                         "and are not the shared file /etc/qel.info. Nothing "
                                         "was restored. The first of them:"),
                                  name, product.c_str(), root.c_str()),
                      stray);
    const std::vector<std::string> special = listing.specialMembers(most);
    if (!special.empty())
        reportMembers(aux::format(QEL_TR("The backup archive file %1$s holds device files, "
                                         "named pipes or other special files, which a backup "
                                         "of %2$s never holds. Nothing was restored. The first "
                                         "of them:"),
                                  name, product.c_str()),
                      special);
    std::vector<std::string> links;
    for (const auto& link : listing.linksOut(most))
        links.push_back(link.first + "' -> '" + link.second);
    if (!links.empty())
        reportMembers(aux::format(QEL_TR("The backup archive file %1$s holds links that lead "
                                         "out of '%2$s', which a backup of %3$s never holds. "
                                         "Nothing was restored. The first of them:"),
                                  name, root.c_str(), product.c_str()),
                      links);
    return stray.empty() && special.empty() && links.empty();
}

} // namespace

bool RootInstaller::restoreBackup() {
    // Relative archive paths are taken below "/", where tar runs as well.
    aux::DirStack dirs;
    dirs.push("/");
    const bool done = restoreFromRoot();
    dirs.pop();
    return done;
}

bool RootInstaller::restoreFromRoot() {
    const std::string archive = fs::Path(m_restore.getValue()).str();
    const std::string product = m_product.fullName();
    const std::string sentinel = std::string(m_product.codeName()) + "-sentinel";
    if (!fs::exists(archive)) {
        reportArchive(aux::format(QEL_TR("The backup archive file %s is not existing. Cannot "
                                         "continue."),
                                  archive.c_str()));
        return false;
    }
    // tar would wait for ever on a named pipe, and read a device as root;
    // neither is opened.
    if (!fs::Info::get(archive, true).isRegular()) {
        reportNotRegular(archive);
        return false;
    }
    // Root lists, asks about and extracts a copy that nobody else can
    // change meanwhile, of an archive that nobody but root could have written.
    // The privileged run has its private directory (removed even when it is
    // killed); a run that root started makes one.
    payload::PrivateDir work;
    const std::string copy =
        (m_private.created() ? m_private.path() : work.create()) + "/backup.tar";
    if (!copyTrustedArchive(archive, copy))
        return false;
    if (!findTar(m_verbose.isSet(), false))
        return false;

    payload::BackupListing listing(sentinel);
    if (!listBackup(copy, listing)) {
        reportArchive(aux::format(QEL_TR("Error trying to access backup archive file contents "
                                         "of %s. Probably this is not a valid QEL backup "
                                         "archive."),
                                  archive.c_str()));
        return false;
    }
    if (!listing.sentinelFound() || listing.productRoot().empty()) {
        reportArchive(aux::format(QEL_TR("The given backup archive file doesn't seem to be a "
                                         "valid backup of %1$s ('%2$s' was not found in the "
                                         "archive)."),
                                  product.c_str(), sentinel.c_str()));
        return false;
    }
    if (!acceptableMembers(archive, product, listing))
        return false;
    listing.filterShared([](const std::string& path) { return fs::exists(path); });

    YesNoQuestion really(aux::format(QEL_TR("Do you really want to restore %1$s from the backup "
                                            "archive in '%2$s'?"),
                                     product.c_str(), archive.c_str()));
    if (!really.ask()) {
        m_result = 3;
        return true;
    }
    std::cout << '\n';

    if (!listing.sharedFiles().empty()) {
        std::cout << wrapText(QEL_TR("The following files are shared between QEL products and "
                                     "contain installation information and license data. "
                                     "Overwriting them with the versions from the backup "
                                     "archive can cause data loss of already existing QEL "
                                     "software installations:"))
                  << "\n\n";
        // Named once, however many members spell the path.
        std::vector<std::string> named;
        for (const auto& file : listing.sharedFiles())
            if (std::find(named.begin(), named.end(), file.path) == named.end())
                named.push_back(file.path);
        for (const std::string& path : named)
            std::cout << "- '" << path << "'\n";
        YesNoQuestion overwrite(QEL_TR("Do you want to overwrite these files with the versions "
                                       "from the backup archive?"));
        if (overwrite.ask())
            listing.filterShared([](const std::string&) { return false; });
        if (quitRequestedSoFar())
            return true;
    }

    const std::string& root = listing.productRoot();
    if (fs::exists(root)) {
        YesNoQuestion remove(aux::format(
            QEL_TR("The root directory of %1$s is already existing in\n\n\t%2$s\n\nBy removing "
                   "it any files added since the creation of the backup will be discarded. Do "
                   "you want to delete this directory before restoring the backup files?"),
            product.c_str(), root.c_str()));
        const bool yes = remove.ask();
        std::cout << '\n';
        if (quitRequestedSoFar())
            return true;
        if (yes) {
            std::cout << aux::format(QEL_TR("Removing %s... "), root.c_str()) << std::flush;
            aux::Remover().run(root);
            printSucceeded();
        }
    }
    return extractBackup(copy, listing);
}

bool RootInstaller::listBackup(const std::string& archive, payload::BackupListing& listing) {
    // The verbose listing tells the kinds of the members and the targets of
    // links; C quoting keeps names with blanks, quotes or line ends apart.
    for (const char* arg : {"tvf", archive.c_str(), "--numeric-owner", "--quoting-style=c"})
        m_call.arguments().push_back(arg);
    m_call.create(ChildComm::PIPE_OUT);
    std::string pending;
    bool parsed = true;
    const auto take = [&](const std::string& line) {
        payload::Member member;
        parsed = payload::parseListingLine(line, member) && parsed;
        listing.addMember(member);
    };
    try {
        char buffer[8192];
        while (size_t got = m_call.readOutput(buffer, sizeof buffer, false, true)) {
            pending.append(buffer, got);
            size_t start = 0;
            for (size_t end; (end = pending.find('\n', start)) != std::string::npos;
                 start = end + 1)
                take(pending.substr(start, end - start));
            pending.erase(0, start);
        }
    } catch (const Exception&) {
        m_call.succeeded();
        throw;
    }
    if (!pending.empty())
        take(pending);
    return m_call.succeeded() && parsed;
}

bool RootInstaller::extractBackup(const std::string& archive,
                                  const payload::BackupListing& listing) {
    // tar reads the archive from its input, so that the step can show how
    // much of it was handed over.
    fs::StreamFile in;
    in.open(archive, fs::File::READ);
    const uint64_t size = static_cast<uint64_t>(fs::Info::get(in.fd()).stat().st_size);
    std::vector<std::string>& args = m_call.arguments();
    args.resize(1);
    args.push_back("xf");
    args.push_back("-");
    if (!listing.sharedFiles().empty()) {
        // Excluded are exactly the members as the archive names them, not
        // every path that merely ends the same way.
        args.push_back("--anchored");
        args.push_back("--no-wildcards");
        for (const auto& file : listing.sharedFiles()) {
            args.push_back("--exclude");
            args.push_back(file.member);
        }
    }
    m_call.setWorkDir("/");
    std::cout << QEL_TR("Restoring backup... ") << std::flush;
    m_call.create(ChildComm::PIPE_IN);
    try {
        m_call.writeInputFrom(in, 0, size, stepProgress());
        m_call.closeInput();
    } catch (const Exception&) {
        // tar may stop reading at the end-of-archive blocks: its status
        // tells whether everything was extracted.
    }
    if (!m_call.succeeded()) {
        printFailed();
        term::ColorGuard guard(term::ec_guard);
        std::cerr << QEL_TR("Failed to restore data from the backup archive.") << "\n\n";
        return false;
    }
    printSucceeded();
    return true;
}

} // namespace qel
