#pragma once
// What the member listing of a backup archive says about it: whether it is a
// backup of a given product, where that product's root lies, which of its
// members are the file in /etc that all products share, and which members a
// backup of the product never holds.
#include <string>
#include <vector>

namespace qel::payload {

// One member as the archive tool lists it.
struct Member {
    enum Kind { FILE, DIRECTORY, SYMLINK, HARDLINK, SPECIAL };
    std::string name;   // as the archive holds it, relative to "/"
    Kind kind = FILE;
    std::string target; // of a link, as the archive holds it
};

// Reads one line of a verbose listing with C-quoted names ("tar tv
// --quoting-style=c"); false when the line is none.
bool parseListingLine(const std::string& line, Member& member);

// The absolute path a member name stands for: "." components, repeated and
// trailing "/" dropped ("./etc//qel.info/" is "/etc/qel.info", "./" is "/").
// ".." stays.
std::string memberPath(const std::string& name);

class BackupListing {
public:
    // The file in /etc that the archive would overwrite.
    struct SharedFile {
        std::string path;   // absolute path on this system
        std::string member; // name of the member in the archive
    };

    // sentinel: the file name that marks the product; it lies in a
    // directory one level below the product root.
    explicit BackupListing(std::string sentinel);

    void addMember(const Member& member);

    bool sentinelFound() const { return m_sentinel_found; }
    // Root of the product as the last sentinel member gives it; empty when
    // that member lies less than two levels below "/" or climbs with "..".
    const std::string& productRoot() const { return m_product_root; }
    const std::vector<SharedFile>& sharedFiles() const { return m_shared; }

    // What a backup of the product never holds, up to most of each, in the
    // order of the listing, by their paths. Members that lie neither below
    // the product root nor are the shared file (any name with ".." among
    // them, and anything else in /etc):
    std::vector<std::string> strayMembers(size_t most) const;
    // Device nodes, named pipes and any other kind than files, directories
    // and links:
    std::vector<std::string> specialMembers(size_t most) const;
    // Symbolic and hard links whose target lies outside the product root; a
    // target with ".." counts as outside (a link on its way may lead
    // anywhere). Each as the link's path and its target.
    std::vector<std::pair<std::string, std::string>> linksOut(size_t most) const;

    // Keeps only the shared files for which keep(path) is true.
    template <typename Pred>
    void filterShared(Pred keep);

private:
    bool belowRoot(const std::vector<std::string>& components) const;

    std::string m_sentinel;
    bool m_sentinel_found = false;
    std::string m_product_root;
    std::vector<SharedFile> m_shared;
    std::vector<Member> m_members;
};

template <typename Pred>
void BackupListing::filterShared(Pred keep) {
    std::vector<SharedFile> kept;
    for (SharedFile& file : m_shared)
        if (keep(file.path))
            kept.push_back(std::move(file));
    m_shared.swap(kept);
}

} // namespace qel::payload
