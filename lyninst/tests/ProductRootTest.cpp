// Where a product may lie: not in the system's own directories.
#include "product/ProductRoot.h"

#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <unistd.h>

#include <string>

namespace {

// Each case is an already resolved path and the system directory that systemDirectoryOf should
// name for it, or empty.
struct SystemCase {
    const char* name;
    const char* path;
    const char* system; // "" when the path lies in none
};

class SystemDirectory : public ::testing::TestWithParam<SystemCase> {};

TEST_P(SystemDirectory, OfAResolvedPath) {
    EXPECT_EQ(qel::systemDirectoryOf(GetParam().path), GetParam().system);
}

// Matching goes by whole path components, so /usr/localzop counts as /usr and /binaries counts as
// nothing. /usr/local and /var/opt themselves count as their parents, and only what lies below
// them is allowed.
INSTANTIATE_TEST_SUITE_P(
    Paths, SystemDirectory,
    ::testing::Values(SystemCase{"Root", "/", "/"},
                      SystemCase{"Usr", "/usr", "/usr"},
                      SystemCase{"BelowUsr", "/usr/zop", "/usr"},
                      SystemCase{"UsrLocalItself", "/usr/local", "/usr"},
                      SystemCase{"BelowUsrLocal", "/usr/local/zop", ""},
                      SystemCase{"UsrLocalLookalike", "/usr/localzop", "/usr"},
                      SystemCase{"BelowVar", "/var/lib/zop", "/var"},
                      SystemCase{"VarOptItself", "/var/opt", "/var"},
                      SystemCase{"BelowVarOpt", "/var/opt/zop", ""},
                      SystemCase{"Lib", "/lib/zop", "/lib"},
                      SystemCase{"Lib64", "/lib64/zop", "/lib64"},
                      SystemCase{"Libx32", "/libx32", "/libx32"},
                      SystemCase{"Etc", "/etc/zop", "/etc"},
                      SystemCase{"Bin", "/bin/zop", "/bin"},
                      SystemCase{"Sbin", "/sbin/zop", "/sbin"},
                      SystemCase{"Boot", "/boot/zop", "/boot"},
                      SystemCase{"Dev", "/dev/shm/zop", "/dev"},
                      SystemCase{"Proc", "/proc/zop", "/proc"},
                      SystemCase{"Sys", "/sys/zop", "/sys"},
                      SystemCase{"RootsHome", "/root/zop", "/root"},
                      SystemCase{"Run", "/run/zop", "/run"},
                      SystemCase{"Opt", "/opt/qel/zop", ""},
                      SystemCase{"Srv", "/srv/zop", ""},
                      SystemCase{"Home", "/home/zop", ""},
                      SystemCase{"BinLookalike", "/binaries/zop", ""}),
    [](const ::testing::TestParamInfo<SystemCase>& info) { return info.param.name; });

TEST(ResolvedPath, LinksOfTheExistingPartAreResolved) {
    ScratchDir dir;
    ASSERT_EQ(symlink("/usr", (dir / "link").c_str()), 0);
    // Only the existing part, dir/link, is resolved to /usr; the missing zop/sub is appended as
    // written.
    EXPECT_EQ(qel::resolvedPath(dir / "link/zop/sub"), "/usr/zop/sub");
    // The refusal names the resolved path, so reaching /usr through a link still counts as /usr.
    EXPECT_EQ(qel::productRootRefusal(dir / "link/zop"),
              "/usr/zop lies in the system's own directory /usr");
}

TEST(ResolvedPath, DotsOfTheMissingPartAreTakenAway) {
    ScratchDir dir;
    char real[PATH_MAX];
    ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
    // realpath gives the scratch directory as the resolver sees it. missing/.. cancels out, and
    // the . and the trailing slash are dropped.
    EXPECT_EQ(qel::resolvedPath(dir / "missing/../x/./y/"), std::string(real) + "/x/y");
    // /missing-qel does not exist, yet .. still removes it, leaving /etc/zop.
    EXPECT_EQ(qel::resolvedPath("/missing-qel/../etc/zop"), "/etc/zop");
}

TEST(ProductRoot, RefusesTheRootDirectory) {
    EXPECT_EQ(qel::productRootRefusal("/"), "'/' is the root directory of the system");
    // /./ resolves to / as well and is refused the same way.
    EXPECT_EQ(qel::productRootRefusal("/./"), "'/' is the root directory of the system");
}

} // namespace
