/*
 * Tests qel::fs::untrustedAncestor, which walks a path from the top and reports the first
 * directory whose owner is not among the trusted uids or which others may write, together with the
 * reason. Each parameterized case builds a fresh scratch tree, applies its ownership and mode
 * changes, walks a path whose tail may not exist, and compares the reported path and reason with
 * the expected offender. Cases that give a directory to another user are skipped unless the test
 * runs as root. Two further tests check / and /tmp for root, and that a component the walker
 * cannot search throws EACCES when run unprivileged.
 */
#include "fs/Trust.h"

#include "Exception.h"
#include "ScratchDir.h"
#include "Unprivileged.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using qel::fs::UntrustedDir;

// Who owns a directory of the scratch tree below: the test's own user, a
// second trusted user, a stranger, or root. All but the first need root.
enum class Owner { SELF, TRUSTED, STRANGER, ROOT };

// These fixed uids are only handed to chown when running as root, where chown accepts any uid.
const uid_t trusted_uid = 4321;
const uid_t stranger_uid = 4322;

struct Change {
    const char* dir; // below the scratch directory
    mode_t mode;
    Owner owner;
};

struct TrustCase {
    const char* name;
    std::vector<Change> changes;
    const char* walk;      // the path walked, below the scratch directory
    const char* offender;  // below the scratch directory; "" when all are trusted
    UntrustedDir::Reason reason;
};

bool asRoot() { return ::geteuid() == 0; }

uid_t uidOf(Owner owner) {
    switch (owner) {
    case Owner::SELF:
        return ::geteuid();
    case Owner::TRUSTED:
        // Without root, the trusted user collapses to the test's own uid, so a TRUSTED change
        // needs no chown and the case still runs unprivileged.
        return asRoot() ? trusted_uid : ::geteuid();
    case Owner::STRANGER:
        return stranger_uid;
    case Owner::ROOT:
        return 0;
    }
    return ::geteuid();
}

class UntrustedAncestor : public ::testing::TestWithParam<TrustCase> {};

// The scratch tree a/b/c with a regular file a/file and a link "link" to
// a/b; the walked path ends in components that do not exist.
TEST_P(UntrustedAncestor, FindsTheFirstDirectoryOthersControl) {
    const TrustCase& c = GetParam();
    ScratchDir scratch;
    scratch.mkdir("a/b/c");
    scratch.write("a/file", "x");
    ASSERT_EQ(::chmod((scratch / "a/file").c_str(), 0666), 0);
    ASSERT_EQ(::symlink((scratch / "a/b").c_str(), (scratch / "link").c_str()), 0);
    for (const Change& change : c.changes) {
        const std::string dir = scratch / change.dir;
        const uid_t uid = uidOf(change.owner);
        if (uid != ::geteuid() && !asRoot())
            GTEST_SKIP() << "giving a directory to another user needs root";
        ASSERT_EQ(::chown(dir.c_str(), uid, static_cast<gid_t>(-1)), 0) << dir;
        ASSERT_EQ(::chmod(dir.c_str(), change.mode), 0) << dir;
    }

    // The trusted set is root plus uidOf(TRUSTED). Unprivileged, that is the test's own uid, so
    // directories owned by SELF count as trusted either way.
    const UntrustedDir found =
        qel::fs::untrustedAncestor(scratch / c.walk, {0, uidOf(Owner::TRUSTED)});
    EXPECT_EQ(found.reason, c.reason);
    // An empty offender means the walk should find nothing, and then found must convert to false.
    if (*c.offender) {
        EXPECT_TRUE(found);
        EXPECT_EQ(found.path, scratch / c.offender);
    } else {
        EXPECT_FALSE(found) << found.path;
    }
}

const char* deep = "a/b/c/missing/deeper";

INSTANTIATE_TEST_SUITE_P(
    Fs, UntrustedAncestor,
    ::testing::Values(
        TrustCase{"PrivateTreeWithMissingTail", {}, deep, "", UntrustedDir::NONE},
        TrustCase{"TrustedSecondOwner", {{"a/b", 0755, Owner::TRUSTED}}, deep, "",
                  UntrustedDir::NONE},
        TrustCase{"StickyDirectoryOfRoot", {{"a", 01777, Owner::ROOT}}, deep, "",
                  UntrustedDir::NONE},
        TrustCase{"StickyDirectoryOfAnotherUser", {{"a", 01777, Owner::TRUSTED}}, deep, "a",
                  UntrustedDir::WRITABLE},
        TrustCase{"WorldWritable", {{"a", 0777, Owner::SELF}}, deep, "a",
                  UntrustedDir::WRITABLE},
        TrustCase{"GroupWritable", {{"a/b", 0775, Owner::SELF}}, deep, "a/b",
                  UntrustedDir::WRITABLE},
        TrustCase{"StrangersDirectory", {{"a/b", 0755, Owner::STRANGER}}, deep, "a/b",
                  UntrustedDir::OWNER},
        TrustCase{"TheLastDirectoryCounts", {{"a/b/c", 0757, Owner::SELF}}, "a/b/c", "a/b/c",
                  UntrustedDir::WRITABLE},
        TrustCase{"FirstFromTheTopWins",
                  {{"a", 0777, Owner::SELF}, {"a/b", 0755, Owner::STRANGER}}, deep, "a",
                  UntrustedDir::WRITABLE},
        TrustCase{"LinkJudgedWhereItLeads", {{"a/b", 0777, Owner::SELF}}, "link/c/x", "a/b",
                  UntrustedDir::WRITABLE},
        TrustCase{"FilesAreNoDirectories", {}, "a/file", "", UntrustedDir::NONE}),
    [](const ::testing::TestParamInfo<TrustCase>& info) { return info.param.name; });

TEST(UntrustedAncestorOfSystem, RootAndTmpAreTrustedForRoot) {
    // /tmp is root's, world-writable and sticky on every system this runs on.
    EXPECT_FALSE(qel::fs::untrustedAncestor("/", {0}));
    EXPECT_FALSE(qel::fs::untrustedAncestor("/tmp/qel-missing/x", {0}));
}

TEST(UntrustedAncestorOfSystem, UnsearchableComponentThrows) {
    ScratchDir scratch;
    // Ownership goes to the body's user first, so that as root the forked child can create
    // closed/inner and then shut itself out with mode 0.
    unprivileged::handOver(scratch.path());
    const std::string result = unprivileged::run([&]() -> std::string {
        ::mkdir((scratch / "closed").c_str(), 0700);
        ::mkdir((scratch / "closed/inner").c_str(), 0700);
        ::chmod((scratch / "closed").c_str(), 0);
        // closed has mode 0, so inner cannot be reached through it. The body returns text because,
        // as root, its result has to come back through a pipe from the child.
        try {
            qel::fs::untrustedAncestor(scratch / "closed/inner", {unprivileged::uid()});
            return "no error";
        } catch (const qel::FsError& e) {
            return e.errorNumber() == EACCES ? "EACCES" : "errno " + std::to_string(e.errorNumber());
        }
    });
    EXPECT_EQ(result, "EACCES");
}

} // namespace
