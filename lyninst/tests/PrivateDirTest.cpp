/*
 * Tests PrivateDir, which creates a directory below a given parent and removes it with everything
 * in it, either through remove() or on destruction. The directory must be root's, have mode 0700
 * and start with qel_root. When the parent or a directory above it is writable by group or others,
 * or is sticky but belongs to another user, create throws FsError and makes nothing.
 */
#include "payload/PrivateDir.h"

#include "Exception.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using qel::payload::PrivateDir;

// Directories below a scratch directory of root's own; only root can make
// them and give them away.
class PrivateDirTest : public testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root: only directories of root qualify";
    }

    // Makes name below the scratch directory, then sets the exact mode and gives it to the given
    // owner and group 0.
    std::string dir(const std::string& name, mode_t mode, uid_t owner = 0) {
        const std::string path = m_scratch.mkdir(name);
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        EXPECT_EQ(chown(path.c_str(), owner, 0), 0);
        return path;
    }

    ScratchDir m_scratch;
};

TEST_F(PrivateDirTest, PrivateDirIsRootsAloneAndGoesWithEverythingInIt) {
    const std::string parent = dir("sticky", 01777);
    std::string path;
    {
        PrivateDir priv;
        EXPECT_FALSE(priv.created());
        path = priv.create(parent);
        EXPECT_EQ(path.rfind(parent + "/qel_root.", 0), 0u) << path;
        struct stat info;
        ASSERT_EQ(lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        EXPECT_EQ(info.st_uid, 0u);
        ASSERT_EQ(mkdir((path + "/sub").c_str(), 0700), 0);
        ASSERT_EQ(symlink(parent.c_str(), (path + "/sub/out").c_str()), 0);
        EXPECT_TRUE(priv.remove());
        EXPECT_FALSE(priv.created());
        EXPECT_NE(access(path.c_str(), F_OK), 0);
        // The link was removed, not followed.
        EXPECT_EQ(access(parent.c_str(), F_OK), 0);
        // A second directory is created and left for the destructor to remove.
        path = priv.create(parent);
    }
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "left behind by the destructor";
}

TEST_F(PrivateDirTest, NoPrivateDirWhereAnotherUserCouldSwapIt) {
    struct Case {
        const char* name;
        mode_t mode;
        uid_t owner;
    } cases[] = {
        {"others-write", 0777, 0},
        {"group-write", 0775, 0},
        {"users-sticky", 01777, 65534},
    };
    for (const Case& c : cases) {
        const std::string parent = dir(c.name, c.mode, c.owner);
        PrivateDir priv;
        EXPECT_THROW(priv.create(parent), qel::FsError) << c.name;
        EXPECT_FALSE(priv.created()) << c.name;
        // rmdir succeeds only on an empty directory, so success shows that create left nothing
        // behind.
        EXPECT_EQ(rmdir(parent.c_str()), 0) << c.name << ": something was made in it";
    }
    // Nor below such a directory.
    dir("others-write", 0777);
    PrivateDir priv;
    // The parent itself is root's with mode 0755, but the directory above it is writable by all.
    EXPECT_THROW(priv.create(dir("others-write/below", 0755)), qel::FsError);
}

} // namespace
