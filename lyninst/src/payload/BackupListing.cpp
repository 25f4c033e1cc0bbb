#include "payload/BackupListing.h"

#include <algorithm>
#include <utility>

#include "fs/Path.h"

namespace qel::payload {

namespace {

// The one file of /etc that a backup of a product holds: the record of the
// installed products, shared by all of them.
const char* const shared_file = "/etc/qel.info";

// The components of a member name below "/"; "." names no component.
std::vector<std::string> components(const std::string& name) {
    std::vector<std::string> parts = fs::split(name);
    parts.erase(std::remove(parts.begin(), parts.end(), "."), parts.end());
    return parts;
}

bool climbs(const std::vector<std::string>& parts) {
    return std::find(parts.begin(), parts.end(), "..") != parts.end();
}

// Undoes the C quoting of the text that starts with the quote at from;
// end is set after the closing quote.
bool unquote(const std::string& line, size_t from, std::string& text, size_t& end) {
    static const std::string escapes = "abfnrtv";
    static const std::string meanings = "\a\b\f\n\r\t\v";
    text.clear();
    for (size_t i = from + 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            end = i + 1;
            return true;
        }
        if (c != '\\') {
            text += c;
            continue;
        }
        if (++i == line.size())
            return false;
        const size_t simple = escapes.find(line[i]);
        if (simple != std::string::npos) {
            text += meanings[simple];
        } else if (line[i] >= '0' && line[i] <= '7') {
            int value = 0;
            for (int digits = 0; digits < 3 && i < line.size() && line[i] >= '0' &&
                                 line[i] <= '7';
                 ++digits, ++i)
                value = value * 8 + (line[i] - '0');
            --i;
            text += static_cast<char>(value);
        } else {
            text += line[i]; // \\, \" and anything else stand for themselves
        }
    }
    return false;
}

Member::Kind kindOf(char type) {
    switch (type) {
    case '-':
        return Member::FILE;
    case 'd':
        return Member::DIRECTORY;
    case 'l':
        return Member::SYMLINK;
    case 'h':
        return Member::HARDLINK;
    default:
        return Member::SPECIAL;
    }
}

} // namespace

bool parseListingLine(const std::string& line, Member& member) {
    // Type and permissions, owner, size, time, then the quoted name and, for
    // a link, words and the quoted target.
    const size_t name = line.find('"');
    size_t end = 0;
    if (line.empty() || name == std::string::npos || !unquote(line, name, member.name, end))
        return false;
    member.kind = kindOf(line[0]);
    member.target.clear();
    if (member.kind != Member::SYMLINK && member.kind != Member::HARDLINK)
        return true;
    const size_t target = line.find('"', end);
    return target != std::string::npos && unquote(line, target, member.target, end);
}

std::string memberPath(const std::string& name) { return fs::join(components(name), true); }

BackupListing::BackupListing(std::string sentinel) : m_sentinel(std::move(sentinel)) {}

void BackupListing::addMember(const Member& member) {
    m_members.push_back(member);
    std::vector<std::string> parts = components(member.name);
    if (!parts.empty() && parts.back() == m_sentinel) {
        // The sentinel lies in a directory one level below the product root.
        // A sentinel too close to "/" leaves no root: "/" itself never is one.
        parts.resize(parts.size() > 2 ? parts.size() - 2 : 0);
        m_product_root = parts.empty() || climbs(parts) ? "" : fs::join(parts, true);
        m_sentinel_found = true;
    }
    const std::string path = memberPath(member.name);
    if (path == shared_file)
        m_shared.push_back({path, member.name});
}

bool BackupListing::belowRoot(const std::vector<std::string>& parts) const {
    const std::vector<std::string> root = components(m_product_root);
    return !root.empty() && !climbs(parts) && parts.size() >= root.size() &&
           std::equal(root.begin(), root.end(), parts.begin());
}

std::vector<std::string> BackupListing::strayMembers(size_t most) const {
    std::vector<std::string> stray;
    for (const Member& member : m_members) {
        if (stray.size() == most)
            break;
        const std::vector<std::string> parts = components(member.name);
        const bool shared = !climbs(parts) && memberPath(member.name) == shared_file;
        // Nothing else in /etc is the product's, wherever its root lies.
        const bool inEtc = !parts.empty() && parts[0] == "etc";
        if (!shared && (inEtc || !belowRoot(parts)))
            stray.push_back(memberPath(member.name));
    }
    return stray;
}

std::vector<std::string> BackupListing::specialMembers(size_t most) const {
    std::vector<std::string> special;
    for (const Member& member : m_members)
        if (member.kind == Member::SPECIAL && special.size() < most)
            special.push_back(memberPath(member.name));
    return special;
}

std::vector<std::pair<std::string, std::string>> BackupListing::linksOut(size_t most) const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const Member& member : m_members) {
        if (out.size() == most)
            break;
        std::vector<std::string> target;
        if (member.kind == Member::HARDLINK) {
            // The target is another member.
            target = components(member.target);
        } else if (member.kind == Member::SYMLINK) {
            if (!fs::isAbsolute(member.target)) {
                target = components(member.name);
                if (!target.empty())
                    target.pop_back();
            }
            const std::vector<std::string> rest = components(member.target);
            target.insert(target.end(), rest.begin(), rest.end());
        } else {
            continue;
        }
        if (!belowRoot(target))
            out.emplace_back(memberPath(member.name), member.kind == Member::HARDLINK
                                                          ? memberPath(member.target)
                                                          : member.target);
    }
    return out;
}

} // namespace qel::payload
