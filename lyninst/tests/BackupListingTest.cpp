/*
 * Tests BackupListing, built here with "zop-sentinel" as the sentinel name: memberPath
 * normalisation, parsing of listing lines, how the last sentinel member sets the product root,
 * which members are the shared /etc/qel.info, and which are stray, special, or links leading out
 * of the root. The listing helpers add members in the order given, which the tests on order and on
 * the last sentinel rely on.
 */
#include "payload/BackupListing.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using qel::payload::BackupListing;
using qel::payload::Member;
using Strings = std::vector<std::string>;

BackupListing listing(std::initializer_list<Member> members) {
    BackupListing result("zop-sentinel");
    for (const Member& member : members)
        result.addMember(member);
    return result;
}

// Each name becomes a FILE member with no target, enough where only paths matter.
BackupListing listing(std::initializer_list<const char*> names) {
    BackupListing result("zop-sentinel");
    for (const char* name : names)
        result.addMember({name, Member::FILE, ""});
    return result;
}

// Collects normalised paths, so differently spelt members compare equal.
Strings sharedPaths(const BackupListing& l) {
    Strings paths;
    for (const auto& file : l.sharedFiles())
        paths.push_back(file.path);
    return paths;
}

// One normalisation serves every check and every text.
struct PathCase {
    const char* name;
    const char* member;
    const char* path;
};

class MemberPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(MemberPath, DropsDotsAndRepeatedAndTrailingSlashes) {
    EXPECT_EQ(qel::payload::memberPath(GetParam().member), GetParam().path);
}

// Normalisation is textual: "./", repeated and trailing slashes and inner "." components go, and a
// path made only of dots and slashes becomes "/", but ".." is kept as written, never resolved
// against its parent.
INSTANTIATE_TEST_SUITE_P(
    BackupListing, MemberPath,
    ::testing::Values(PathCase{"Plain", "etc/qel.info", "/etc/qel.info"},
                      PathCase{"DotSlash", "./etc/qel.info", "/etc/qel.info"},
                      PathCase{"DoubleSlash", "etc//qel.info", "/etc/qel.info"},
                      PathCase{"Absolute", "/etc/qel.info", "/etc/qel.info"},
                      PathCase{"TrailingSlash", "opt/qel/zop/", "/opt/qel/zop"},
                      PathCase{"InnerDots", "opt/./qel/././zop", "/opt/qel/zop"},
                      PathCase{"Dot", ".", "/"},
                      PathCase{"DotSlashOnly", "./", "/"},
                      PathCase{"SlashDotSlash", "/./", "/"},
                      PathCase{"DotDotStays", "opt/../etc/x", "/opt/../etc/x"}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return info.param.name; });

struct ListingCase {
    const char* name;
    const char* line;
    bool parsed;
    Member member;
};

class ListingLine : public ::testing::TestWithParam<ListingCase> {};

// For lines that must fail, the expected member is empty and is never compared.
TEST_P(ListingLine, GivesKindNameAndTarget) {
    const ListingCase& c = GetParam();
    Member member;
    ASSERT_EQ(qel::payload::parseListingLine(c.line, member), c.parsed);
    if (!c.parsed)
        return;
    EXPECT_EQ(member.name, c.member.name);
    EXPECT_EQ(member.kind, c.member.kind);
    EXPECT_EQ(member.target, c.member.target);
}

// The first character gives the kind ('-' file, 'd' directory, 'l' symlink, 'h' hard link, 'c' and
// 'p' special), and names and targets are quoted. The quoted-arrow case shows that " -> " inside
// quotes stays part of the name, and that backslash and octal escapes become the raw characters
// and bytes.
INSTANTIATE_TEST_SUITE_P(
    BackupListing, ListingLine,
    ::testing::Values(
        ListingCase{"File", R"(-rw-r--r-- 0/0   2 2026-12-13 05:30 "./etc/qel.info")", true,
                    {"./etc/qel.info", Member::FILE, ""}},
        ListingCase{"Directory", R"(drwxr-xr-x 0/0   0 2026-12-13 05:30 "opt/q/")", true,
                    {"opt/q/", Member::DIRECTORY, ""}},
        ListingCase{"Symlink",
                    R"(lrwxrwxrwx 0/0   0 2026-12-13 05:30 "opt/q/l" -> "/etc/passwd")", true,
                    {"opt/q/l", Member::SYMLINK, "/etc/passwd"}},
        // The words before the target depend on the language.
        ListingCase{"HardLink",
                    R"(hrw-r--r-- 0/0   0 2026-12-13 05:30 "opt/q/h" Verknüpfung zu "etc/x")",
                    true, {"opt/q/h", Member::HARDLINK, "etc/x"}},
        ListingCase{"CharDevice", R"(crw-r--r-- 0/0 1,3 2026-12-13 05:30 "opt/q/null")", true,
                    {"opt/q/null", Member::SPECIAL, ""}},
        ListingCase{"Fifo", R"(prw-r--r-- 0/0   0 2026-12-13 05:30 "opt/q/fifo")", true,
                    {"opt/q/fifo", Member::SPECIAL, ""}},
        ListingCase{"QuotedArrowAndLineEnd",
                    R"(-rw-r--r-- 0/0 0 2026-12-13 05:30 "a/we\"ird -> x\ny\\z\303\244")", true,
                    {"a/we\"ird -> x\ny\\z\xc3\xa4", Member::FILE, ""}},
        ListingCase{"Unquoted", "-rw-r--r-- 0/0 0 2026-12-13 05:30 etc/qel.info", false, {}},
        ListingCase{"Unterminated", R"(-rw-r--r-- 0/0 0 2026-12-13 05:30 "etc/q)", false, {}},
        ListingCase{"LinkWithoutTarget", R"(lrwxrwxrwx 0/0 0 2026-12-13 05:30 "a/l")", false,
                    {}},
        ListingCase{"Empty", "", false, {}}),
    [](const ::testing::TestParamInfo<ListingCase>& info) { return info.param.name; });

// The root is the normalised sentinel path without its last two components:
// "opt/qel/zop/sbin/zop-sentinel/" becomes "/opt/qel/zop/sbin/zop-sentinel", then "/opt/qel/zop".
// A trailing slash still counts as the sentinel.
TEST(BackupListingTest, ProductRootLiesTwoLevelsAboveTheSentinel) {
    struct Case {
        std::initializer_list<const char*> members;
        bool found;
        std::string root;
    };
    // When the sentinel is found with fewer than two components above it, or through a kept "..",
    // the root comes out empty while sentinelFound stays true.
    const Case cases[] = {
        {{"opt/x/y/", "opt/x/y/sbin/", "opt/x/y/sbin/zop-sentinel"}, true, "/opt/x/y"},
        {{"opt/qel/zop/sbin/zop-sentinel/"}, true, "/opt/qel/zop"},
        {{"./opt//qel/./zop/sbin/zop-sentinel"}, true, "/opt/qel/zop"},
        {{"a/sbin/zop-sentinel"}, true, "/a"},
        // Directly below "/": nothing is left for a root, also when dots
        // hide it (an archive made in the product root with "-C root .").
        {{"sbin/zop-sentinel"}, true, ""},
        {{"./sbin/zop-sentinel"}, true, ""},
        {{"/./sbin/zop-sentinel"}, true, ""},
        {{"zop-sentinel"}, true, ""},
        {{"opt/../sbin/zop-sentinel"}, true, ""},
        // The last sentinel member decides.
        {{"opt/a/sbin/zop-sentinel", "srv/b/sbin/zop-sentinel"}, true, "/srv/b"},
        // Only the last component counts, and only exactly.
        {{"opt/zop-sentinel/sbin/x", "opt/y/sbin/zop-sentinel.bak", "opt/y/sbin/ZOP-sentinel"},
         false, ""},
        {{}, false, ""},
    };
    // Each failure is tagged with the case's first member, to tell the cases apart.
    for (const Case& c : cases) {
        BackupListing l = listing(c.members);
        const char* first = c.members.size() ? *c.members.begin() : "";
        EXPECT_EQ(l.sentinelFound(), c.found) << first;
        EXPECT_EQ(l.productRoot(), c.root) << first;
    }
}

// Only members normalising exactly to /etc/qel.info are shared: "etc/../etc/qel.info" keeps its
// "..", and /etc itself and /opt/etc/qel.info are other paths.
TEST(BackupListingTest, TheSharedFileHoweverSpelt) {
    BackupListing l = listing({"etc/", "etc/qel.info", "./etc/qel.info", "etc//qel.info",
                               "etc/init.d/x", "opt/etc/qel.info", "etc/licence.dat",
                               "etc/../etc/qel.info"});
    EXPECT_EQ(sharedPaths(l), (Strings{"/etc/qel.info", "/etc/qel.info", "/etc/qel.info"}));
    // The member names stay as listed, for the archive tool to match them.
    EXPECT_EQ(l.sharedFiles()[1].member, "./etc/qel.info");
    EXPECT_EQ(l.sharedFiles()[2].member, "etc//qel.info");
}

// The predicate runs on a list that keeps duplicates in listing order, so the second entry is
// still the "./" spelling.
TEST(BackupListingTest, FilterKeepsOrderOfTheListing) {
    BackupListing l = listing({"etc/qel.info", "./etc/qel.info", "/etc/qel.info"});
    l.filterShared([](const std::string&) { return true; });
    ASSERT_EQ(l.sharedFiles().size(), 3u);
    EXPECT_EQ(l.sharedFiles()[1].member, "./etc/qel.info");
    l.filterShared([](const std::string&) { return false; });
    EXPECT_TRUE(l.sharedFiles().empty());
}

// A backup of the product holds its root and /etc/qel.info; anything else
// would be written into the system by root.
TEST(BackupListingTest, StrayMembersAreThoseOutsideTheRootButTheSharedFile) {
    struct Case {
        std::initializer_list<const char*> members;
        Strings stray;
    };
    const Case cases[] = {
        {{"opt/qel/zop/", "opt/qel/zop/sbin/zop-sentinel", "opt/qel/zop/etc/zop.conf",
          "etc/qel.info", "./opt/qel/zop/doc/README", "./etc/qel.info"},
         {}},
        {{"opt/qel/zop/sbin/zop-sentinel", "etc/cron.d/x", "etc/ld.so.preload", "etc/",
          "root/.ssh/authorized_keys", "opt/qel/zopper/x", "opt/qel/", "./", "usr/bin/tar"},
         {"/etc/cron.d/x", "/etc/ld.so.preload", "/etc", "/root/.ssh/authorized_keys",
          "/opt/qel/zopper/x"}},
        // Climbing out of the root is never inside it.
        {{"opt/qel/zop/sbin/zop-sentinel", "opt/qel/zop/../../../etc/shadow",
          "etc/../etc/qel.info"},
         {"/opt/qel/zop/../../../etc/shadow", "/etc/../etc/qel.info"}},
        // A sentinel placed in /etc makes no place there the product's.
        {{"etc/cron.d/sbin/zop-sentinel", "etc/cron.d/evil", "etc/qel.info"},
         {"/etc/cron.d/sbin/zop-sentinel", "/etc/cron.d/evil"}},
        // The last sentinel sets the root: members of another root are stray.
        {{"opt/a/sbin/zop-sentinel", "opt/a/x", "srv/b/sbin/zop-sentinel"},
         {"/opt/a/sbin/zop-sentinel", "/opt/a/x"}},
    };
    // strayMembers returns at most the given number of paths, in listing order; in the second case
    // the limit of 5 is reached before "opt/qel/", "./" and "usr/bin/tar", so these are not
    // checked. The third case shows that ".." is kept as written, so a path that climbs counts as
    // outside the root. The "zopper" member shows that the root must end at a component boundary.
    for (const Case& c : cases)
        EXPECT_EQ(listing(c.members).strayMembers(5), c.stray) << *c.members.begin();
    EXPECT_EQ(listing({"a/sbin/zop-sentinel", "b", "c"}).strayMembers(1), Strings{"/b"});
}

TEST(BackupListingTest, SpecialMembersAreEveryKindButFilesDirectoriesAndLinks) {
    BackupListing l = listing({{"opt/q/sbin/zop-sentinel", Member::FILE, ""},
                               {"opt/q/", Member::DIRECTORY, ""},
                               {"./opt/q/null", Member::SPECIAL, ""},
                               {"opt/q/l", Member::SYMLINK, "sbin"},
                               {"opt/q/fifo", Member::SPECIAL, ""}});
    // The limit of 1 cuts the list after the first special member.
    EXPECT_EQ(l.specialMembers(5), (Strings{"/opt/q/null", "/opt/q/fifo"}));
    EXPECT_EQ(l.specialMembers(1), Strings{"/opt/q/null"});
}

struct LinkCase {
    const char* name;
    Member link;
    bool out;
};

class LinkTarget : public ::testing::TestWithParam<LinkCase> {};

// The product root is /opt/q.
TEST_P(LinkTarget, LeadsOutOfTheProductRoot) {
    const LinkCase& c = GetParam();
    // The sentinel comes first in each case, so the root is /opt/q whatever the link.
    BackupListing l = listing({{"opt/q/sbin/zop-sentinel", Member::FILE, ""}, c.link});
    const auto out = l.linksOut(5);
    ASSERT_EQ(out.size(), c.out ? 1u : 0u);
    if (c.out) {
        EXPECT_EQ(out[0].first, qel::payload::memberPath(c.link.name));
    }
}

INSTANTIATE_TEST_SUITE_P(
    BackupListing, LinkTarget,
    ::testing::Values(
        LinkCase{"RelativeInside", {"opt/q/bin/tool", Member::SYMLINK, "sbin/x"}, false},
        LinkCase{"AbsoluteInside", {"opt/q/bin/tool", Member::SYMLINK, "/opt/q/sbin/x"}, false},
        LinkCase{"AbsoluteRoot", {"opt/q/bin/tool", Member::SYMLINK, "/opt/q"}, false},
        LinkCase{"AbsoluteOutside", {"opt/q/x", Member::SYMLINK, "/etc/cron.d"}, true},
        LinkCase{"NeighbourWithSamePrefix", {"opt/q/x", Member::SYMLINK, "/opt/qq/y"}, true},
        // ".." may pass through a link to anywhere.
        LinkCase{"DotDotEvenIfItStaysInside", {"opt/q/a/x", Member::SYMLINK, "../b"}, true},
        LinkCase{"DotDotOut", {"opt/q/x", Member::SYMLINK, "../../../etc/shadow"}, true},
        LinkCase{"HardLinkInside", {"opt/q/h", Member::HARDLINK, "./opt/q/sbin/zop-sentinel"},
                 false},
        LinkCase{"HardLinkToTheSharedFile", {"opt/q/h", Member::HARDLINK, "etc/qel.info"},
                 true},
        LinkCase{"HardLinkOutside", {"opt/q/h", Member::HARDLINK, "etc/shadow"}, true}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

} // namespace
