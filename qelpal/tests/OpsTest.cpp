/*
 * Tests the file-system helpers against real files in a scratch directory: existence and stat
 * checks, executable checks, the PATH search, directory creation, removal, access changes, moves
 * and copies. Cases that need root are skipped otherwise. Cases that need permission checks to
 * bite run their body through unprivileged::run. The cross-device fixture pairs the scratch
 * directory with one under /dev/shm, so that a move cannot be a rename.
 */
#include "fs/Ops.h"

#include "Exception.h"
#include "ScratchDir.h"
#include "Unprivileged.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

using qel::fs::Access;
using qel::fs::Info;

// The mode is set after writing, so it is exact whatever the umask is. An ASSERT failure here
// returns only from this helper, not from the test.
void writeFile(const std::string& path, const std::string& data, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << data;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file in binary mode. A missing file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Keeps only the permission and set-id bits, so that the file-type bits do not enter the
// comparisons. The path is not followed.
mode_t modeOf(const std::string& path) { return Info::get(path, false).mode() & 07777; }

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
public:
    // m_had keeps "unset" apart from "set to empty", so the destructor can restore either state.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (old)
            m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_had)
            ::setenv(m_name, m_old.c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    std::string m_old;
};

// Files owned by nobody in particular, for ownership tests as root.
const uid_t other_uid = 4321;
const gid_t other_gid = 4322;

class FsOps : public ::testing::Test {
protected:
    ScratchDir m_dir;
};

// The first symlink argument is the new link and the second is its target. So "dangling" points at
// a name that does not exist, and exists returns false for it because it follows links.
TEST_F(FsOps, ExistsFollowsLinksAndThrowsOnOtherFailures) {
    writeFile(m_dir / "file", "x");
    qel::fs::symlink(m_dir / "dangling", m_dir / "missing");
    EXPECT_TRUE(qel::fs::exists(m_dir / "file"));
    EXPECT_FALSE(qel::fs::exists(m_dir / "missing"));
    EXPECT_FALSE(qel::fs::exists(m_dir / "dangling"));
    // A path through a regular file fails with ENOTDIR, not ENOENT.
    EXPECT_THROW(qel::fs::exists(m_dir / "file/x"), qel::FsError);
}

TEST_F(FsOps, ExistsThrowsWithoutSearchPermission) {
    unprivileged::handOver(m_dir.path());
    const std::string result = unprivileged::run([&]() -> std::string {
        qel::fs::mkdir(m_dir / "closed");
        std::ofstream(m_dir / "closed/file") << "x";
        ::chmod((m_dir / "closed").c_str(), 0600);
        try {
            qel::fs::exists(m_dir / "closed/file");
            return "no error";
        } catch (const qel::FsError& e) {
            return e.errorNumber() == EACCES ? "EACCES" : "errno " + std::to_string(e.errorNumber());
        }
    });
    EXPECT_EQ(result, "EACCES");
}

TEST_F(FsOps, InfoFollowsOnRequestAndReportsMissingFiles) {
    qel::fs::mkdir(m_dir / "dir");
    qel::fs::symlink(m_dir / "link", m_dir / "dir");
    EXPECT_TRUE(Info::get(m_dir / "link", true).isDir());
    // The second argument chooses whether links are followed. Following the link reaches the
    // directory, while not following it reports the link itself.
    EXPECT_TRUE(Info::get(m_dir / "link", false).isLink());
    EXPECT_THROW(Info::get(m_dir / "none", true), qel::NoSuchFileError);
    // A bad descriptor gives OsError, while a missing path gives NoSuchFileError.
    EXPECT_THROW(Info::get(-1), qel::OsError);

    std::string target;
    qel::fs::readlink(m_dir / "link", target);
    // The target comes back as the text it was created with. A directory is not a link, so reading
    // it throws.
    EXPECT_EQ(target, m_dir / "dir");
    EXPECT_THROW(qel::fs::readlink(m_dir / "dir", target), qel::FsError);
}

// Only the permission class the caller falls into is checked. Owner comes first, then group, then
// others. For example, {me, my_group, 0011} matches the owner, so only bit 0100 counts, and it is
// missing.
TEST(FsIsExecutable, OnlyTheCallersClassCounts) {
    const uid_t me = ::geteuid();
    const gid_t my_group = ::getegid();
    struct Case {
        uid_t uid;
        gid_t gid;
        mode_t mode;
        bool executable;
    } cases[] = {
        {me + 1, my_group + 1, 0001, true},
        {me, my_group + 1, 0100, true},
        {me, my_group, 0010, false},   // owner matches, owner bit missing
        {me + 1, my_group, 0010, true},
        {me + 1, my_group, 0100, false},
        {me + 1, my_group + 1, 0770, false},
        {me, my_group + 1, 0001, false},   // the others' bit is not the owner's
        {me + 1, my_group, 0001, false},   // nor a group member's
        {me, my_group, 0011, false},
    };
    for (const Case& c : cases) {
        Info info;
        // The stat record is filled by hand, so the cases need no real files.
        info.stat().st_uid = c.uid;
        info.stat().st_gid = c.gid;
        info.stat().st_mode = S_IFREG | c.mode;
        // The mode is printed in octal when a case fails.
        EXPECT_EQ(qel::fs::isExecutable(info), c.executable) << std::oct << c.mode;
    }
}

// A member of the file's group by a supplementary group is judged by the
// group's bits, as the kernel judges it (which the test asks as well).
TEST_F(FsOps, SupplementaryGroupCountsLikeTheEffectiveGroup) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the test process a supplementary group";
    const gid_t member = 4242;
    const gid_t stranger = 4343;
    const uid_t owner = 4444;
    // The other users must be able to search the directory to reach the files inside it.
    ASSERT_EQ(::chmod(m_dir.path().c_str(), 0755), 0);
    struct Case {
        const char* name;
        gid_t group;
        mode_t mode;
        bool executable;
    } cases[] = {
        {"group-bit", member, 0710, true},
        {"others-bit-only", member, 0701, false},
        {"stranger-others-bit", stranger, 0701, true},
        {"stranger-group-bit", stranger, 0710, false},
    };
    for (const Case& c : cases) {
        writeFile(m_dir / c.name, "#!/bin/sh\n", c.mode);
        // Owner 4444 is never the caller, so only the group bits or the others bits decide each
        // case.
        ASSERT_EQ(::chown((m_dir / c.name).c_str(), owner, c.group), 0);
    }
    const std::string verdicts = unprivileged::run([&] {
        std::string text;
        for (const Case& c : cases) {
            const std::string path = m_dir / c.name;
            // AT_EACCESS makes the kernel use the effective ids, which are the same ids
            // isExecutable is asked about.
            const bool kernel = ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
            const bool ours = qel::fs::isExecutable(Info::get(path, true));
            text += std::string(c.name) + (kernel ? " kernel:yes" : " kernel:no") +
                    (ours ? " ours:yes\n" : " ours:no\n");
        }
        return text;
    }, {member});
    // For every case, the kernel and isExecutable must agree with each other and with the expected
    // value.
    std::string expected;
    for (const Case& c : cases)
        expected += std::string(c.name) + (c.executable ? " kernel:yes ours:yes\n"
                                                         : " kernel:no ours:no\n");
    EXPECT_EQ(verdicts, expected);

    // findInPath takes the one the group may run, not the one it may not.
    const std::string found = unprivileged::run([&] {
        ScopedEnv env("PATH", m_dir.path().c_str());
        return qel::fs::findInPath("group-bit") + "|" + qel::fs::findInPath("others-bit-only");
    }, {member});
    // "others-bit-only" is not executable for a member of its group, so that search returns an
    // empty string.
    EXPECT_EQ(found, (m_dir / "group-bit") + "|");
}

TEST_F(FsOps, FindInPathTakesFirstExecutableRegularFile) {
    for (const char* d : {"a", "b", "c"})
        qel::fs::mkdir(m_dir / d);
    writeFile(m_dir / "a/tool", "#!/bin/sh\n", 0644);    // not executable
    qel::fs::mkdir(m_dir / "b/tool");                     // not a regular file
    writeFile(m_dir / "c/tool", "#!/bin/sh\n", 0755);

    // The search must pass over empty entries, a missing directory, a non-executable file in a and
    // a directory named tool in b before it reaches c.
    const std::string path = "::" + (m_dir / "none") + ":" + (m_dir / "a") + "::" +
                             (m_dir / "b") + ":" + (m_dir / "c") + ":";
    ScopedEnv env("PATH", path.c_str());
    EXPECT_EQ(qel::fs::findInPath("tool"), m_dir / "c/tool");
    // A true second argument returns the containing directory instead of the full path.
    EXPECT_EQ(qel::fs::findInPath("tool", true), m_dir / "c");
    EXPECT_EQ(qel::fs::findInPath("absent"), "");
}

TEST(FsFindInPath, UnsetPathFindsNothing) {
    ScopedEnv env("PATH", nullptr);
    // With PATH unset, even a common name finds nothing.
    EXPECT_EQ(qel::fs::findInPath("sh"), "");
}

TEST_F(FsOps, AvailableSpaceOfAnExistingPathOnly) {
    EXPECT_GT(qel::fs::availableSpace(m_dir.path()), 0u);
    // Space is asked of the path itself, so a path that does not exist throws instead of falling
    // back to a parent.
    EXPECT_THROW(qel::fs::availableSpace(m_dir / "none"), qel::FsError);
}

TEST_F(FsOps, TempdirCreatesPrivateUniqueDirectories) {
    std::string first = m_dir / "qel_install.";
    std::string second = first;
    qel::fs::tempdir(first);
    qel::fs::tempdir(second);
    EXPECT_NE(first, second);
    // Six characters are appended to the given prefix. Both calls get distinct names and a 0700
    // directory.
    EXPECT_EQ(first.size(), (m_dir / "qel_install.XXXXXX").size());
    EXPECT_TRUE(Info::get(first, false).isDir());
    EXPECT_EQ(modeOf(first), 0700u);

    std::string bad = m_dir / "missing/x.";
    // The parent must already exist, because tempdir creates no intermediate directories.
    EXPECT_THROW(qel::fs::tempdir(bad), qel::FsError);
}

TEST_F(FsOps, MkdirModesAndErrors) {
    // With umask 022, a plain mkdir gives 0700, while an explicit 0777 becomes 0777 & ~022 = 0755.
    const mode_t old = ::umask(022);
    qel::fs::mkdir(m_dir / "plain");
    Access access;
    access.mode = 0777;
    qel::fs::mkdir(m_dir / "open", &access);
    ::umask(old);
    EXPECT_EQ(modeOf(m_dir / "plain"), 0700u);
    EXPECT_EQ(modeOf(m_dir / "open"), 0755u);

    // An existing target gives FileExistsError, and a missing parent gives NoSuchFileError.
    EXPECT_THROW(qel::fs::mkdir(m_dir / "plain"), qel::FileExistsError);
    EXPECT_THROW(qel::fs::mkdir(m_dir / "x/y"), qel::NoSuchFileError);
}

TEST_F(FsOps, MkdirAppliesOwnershipAsRoot) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing the owner needs root";
    // The fields are uid, gid and mode. A gid of -1 leaves the group alone, so the new directory
    // keeps the creator's effective group.
    Access access{other_uid, static_cast<gid_t>(-1), 0750};
    qel::fs::mkdir(m_dir / "owned", &access);
    const Info info = Info::get(m_dir / "owned", false);
    EXPECT_EQ(info.uid(), other_uid);
    EXPECT_EQ(info.gid(), ::getegid());
}

TEST_F(FsOps, MakedirsCreatesMissingParents) {
    qel::fs::mkdir(m_dir / "a");
    // A trailing slash is accepted, and the existing parent a is reused.
    qel::fs::makedirs(m_dir / "a/b/c/");
    EXPECT_TRUE(Info::get(m_dir / "a/b/c", false).isDir());
    // Even makedirs refuses when the final directory already exists.
    EXPECT_THROW(qel::fs::makedirs(m_dir / "a/b"), qel::FileExistsError);

    Access access;
    access.mode = 0751;
    // Umask 0 lets 0751 apply unchanged to the new parent x as well as the leaf y.
    const mode_t old = ::umask(0);
    qel::fs::makedirs(m_dir / "x/y", &access);
    ::umask(old);
    EXPECT_EQ(modeOf(m_dir / "x"), 0751u);
    EXPECT_EQ(modeOf(m_dir / "x/y"), 0751u);

    writeFile(m_dir / "file", "");
    // A component that is a regular file makes the whole call throw.
    EXPECT_THROW(qel::fs::makedirs(m_dir / "file/sub"), qel::FsError);
}

TEST_F(FsOps, MakedirsWalksThroughDotDotOfNewParents) {
    // "n/.." exists as soon as "n" is made; the path itself is still new.
    qel::fs::makedirs(m_dir / "n/../rel");
    EXPECT_TRUE(Info::get(m_dir / "n", false).isDir());
    EXPECT_TRUE(Info::get(m_dir / "rel", false).isDir());
    // rel exists after the previous call, so reaching it again through a new parent m is refused.
    EXPECT_THROW(qel::fs::makedirs(m_dir / "m/../rel"), qel::FileExistsError);
}

TEST_F(FsOps, RemoveTakesLinksAsLinks) {
    qel::fs::mkdir(m_dir / "dir");
    writeFile(m_dir / "dir/keep", "k");
    qel::fs::symlink(m_dir / "link", m_dir / "dir");
    // Removing the link deletes only the link itself, and the directory it points to keeps its
    // contents.
    qel::fs::remove(m_dir / "link");
    EXPECT_FALSE(qel::fs::exists(m_dir / "link"));
    EXPECT_EQ(readFile(m_dir / "dir/keep"), "k");

    EXPECT_THROW(qel::fs::remove(m_dir / "dir"), qel::FsError);   // not empty
    qel::fs::remove(m_dir / "dir/keep");
    qel::fs::remove(m_dir / "dir");
    EXPECT_FALSE(qel::fs::exists(m_dir / "dir"));

    // tryRemove reports a missing path as false instead of throwing. removeFile and removeDir both
    // throw once f is gone.
    EXPECT_FALSE(qel::fs::tryRemove(m_dir / "dir"));
    writeFile(m_dir / "f", "");
    EXPECT_TRUE(qel::fs::tryRemove(m_dir / "f"));
    EXPECT_THROW(qel::fs::removeFile(m_dir / "f"), qel::FsError);
    EXPECT_THROW(qel::fs::removeDir(m_dir / "f"), qel::FsError);
}

TEST_F(FsOps, SetAccessByPathAndDescriptor) {
    writeFile(m_dir / "f", "data", 0600);
    Access access;
    access.mode = 0640;
    qel::fs::setAccess(m_dir / "f", access);
    EXPECT_EQ(modeOf(m_dir / "f"), 0640u);

    const int fd = ::open((m_dir / "f").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    access.mode = 0604;
    qel::fs::setAccess(fd, access);
    ::close(fd);
    EXPECT_EQ(modeOf(m_dir / "f"), 0604u);

    EXPECT_THROW(qel::fs::setAccess(m_dir / "none", access), qel::FsError);
    // A bad descriptor gives OsError, while a path failure gives FsError.
    EXPECT_THROW(qel::fs::setAccess(-1, access), qel::OsError);
}

TEST_F(FsOps, SetAccessKeepsSetIdBitsWhenChangingOwner) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing the owner needs root";
    writeFile(m_dir / "tool", "#!/bin/sh\n", 0755);
    // Mode 06755 must survive the change of owner, even though changing the owner of a regular
    // file clears the set-id bits.
    Access access{other_uid, other_gid, 06755};
    qel::fs::setAccess(m_dir / "tool", access);
    const Info info = Info::get(m_dir / "tool", false);
    EXPECT_EQ(info.uid(), other_uid);
    EXPECT_EQ(info.gid(), other_gid);
    EXPECT_EQ(info.mode() & 07777, 06755u);
}

TEST(FsUmask, ReturnsThePreviousMask) {
    const mode_t original = ::umask(027);
    Access access;
    access.mode = 022;
    // The previous mask 027 comes back. The second umask call returning 022 shows that setUmask
    // installed the new mask.
    EXPECT_EQ(qel::fs::setUmask(access), 027u);
    EXPECT_EQ(::umask(original), 022u);
}

TEST_F(FsOps, RawMoveRefusesExistingTargetWithEexist) {
    writeFile(m_dir / "a", "A");
    writeFile(m_dir / "b", "B");
    try {
        // Without overwrite, an existing target is refused and b keeps its content. The catch
        // order makes a FileExistsError fail the test, so a plain OsError is required.
        qel::fs::rawMove(m_dir / "a", m_dir / "b", false);
        FAIL();
    } catch (const qel::FileExistsError&) {
        FAIL() << "a plain system error is expected";
    } catch (const qel::OsError& e) {
        EXPECT_EQ(e.errorNumber(), 17);
    }
    EXPECT_EQ(readFile(m_dir / "b"), "B");

    // With overwrite, b is replaced by a's data and a is gone.
    qel::fs::rawMove(m_dir / "a", m_dir / "b", true);
    EXPECT_EQ(readFile(m_dir / "b"), "A");
    EXPECT_FALSE(qel::fs::exists(m_dir / "a"));

    try {
        qel::fs::rawMove(m_dir / "a", m_dir / "c", false);
        FAIL();
    } catch (const qel::FsError& e) {
        // The message names both paths as "from -> to".
        EXPECT_NE(std::string(e.what()).find((m_dir / "a") + " -> " + (m_dir / "c")),
                  std::string::npos);
    }
}

TEST_F(FsOps, CopyWithSmallBufferAndExclusiveTarget) {
    std::string data;
    // The 1000 bytes cycle through the alphabet. The 7-byte buffer forces 142 full chunks plus one
    // of 6 bytes.
    for (int i = 0; i < 1000; ++i)
        data += static_cast<char>('a' + i % 26);
    writeFile(m_dir / "src", data, 0640);
    char buffer[7];
    qel::fs::copy(m_dir / "src", m_dir / "dst", false, buffer, sizeof buffer);
    EXPECT_EQ(readFile(m_dir / "dst"), data);

    writeFile(m_dir / "other", "keep");
    try {
        qel::fs::copy(m_dir / "src", m_dir / "other", false);
        FAIL();
    } catch (const qel::FsError& e) {
        // An existing target without overwrite fails at open with EEXIST, and "other" keeps its
        // data.
        EXPECT_EQ(e.errorNumber(), EEXIST);
        EXPECT_NE(std::string(e.what()).find("While opening <to> argument."), std::string::npos);
        EXPECT_STREQ(e.function(), "throwErr");
    }
    EXPECT_EQ(readFile(m_dir / "other"), "keep");

    qel::fs::copy(m_dir / "src", m_dir / "other", true);
    EXPECT_EQ(readFile(m_dir / "other"), data);

    try {
        qel::fs::copy(m_dir / "none", m_dir / "x", false);
        FAIL();
    } catch (const qel::FsError& e) {
        EXPECT_NE(std::string(e.what()).find("While opening <from> argument."), std::string::npos);
    }
    // A missing source fails before the target is created.
    EXPECT_FALSE(qel::fs::exists(m_dir / "x"));
}

TEST_F(FsOps, CopyOntoItselfKeepsTheData) {
    writeFile(m_dir / "f", "precious");
    qel::fs::symlink(m_dir / "alias", m_dir / "f");
    // Copying onto a link to the source is refused even with overwrite, so the data is not
    // truncated.
    EXPECT_THROW(qel::fs::copy(m_dir / "f", m_dir / "alias", true), qel::FsError);
    EXPECT_EQ(readFile(m_dir / "f"), "precious");
}

TEST_F(FsOps, CopyAppliesAccessRecordOrSourceAccess) {
    writeFile(m_dir / "src", "x", 0604);
    // Umask 0 makes the resulting modes exact.
    const mode_t old = ::umask(0);
    Access access;
    access.mode = 0640;
    // The seventh argument copies the source's mode, 0604. An access record sets 0640, and it does
    // so even when an existing 0600 file is overwritten.
    qel::fs::copy(m_dir / "src", m_dir / "given", false, nullptr, 0, false, &access);
    qel::fs::copy(m_dir / "src", m_dir / "same", false, nullptr, 0, true);
    writeFile(m_dir / "over", "old", 0600);
    qel::fs::copy(m_dir / "src", m_dir / "over", true, nullptr, 0, false, &access);
    ::umask(old);
    EXPECT_EQ(modeOf(m_dir / "given"), 0640u);
    EXPECT_EQ(modeOf(m_dir / "same"), 0604u);
    EXPECT_EQ(modeOf(m_dir / "over"), 0640u);
}

// A second directory on another file system, for moves that cannot rename.
class CrossDevice : public ::testing::Test {
protected:
    // Skips unless /dev/shm exists and lies on a different device from the scratch directory.
    void SetUp() override {
        if (::stat("/dev/shm", &m_shm) != 0)
            GTEST_SKIP() << "/dev/shm is missing";
        struct stat here;
        ASSERT_EQ(::stat(m_dir.path().c_str(), &here), 0);
        if (here.st_dev == m_shm.st_dev)
            GTEST_SKIP() << m_dir.path() << " and /dev/shm are on the same file system";
        // The second scratch directory is created only after both checks pass.
        m_other.reset(new ScratchDir("/dev/shm"));
    }

    struct stat m_shm;
    ScratchDir m_dir;
    std::unique_ptr<ScratchDir> m_other;
};

TEST_F(CrossDevice, RawMoveReportsTheOtherDevice) {
    writeFile(m_dir / "f", "x");
    // A rename across devices fails with NotSameDeviceError, and the source stays in place.
    EXPECT_THROW(qel::fs::rawMove(m_dir / "f", *m_other / "f", false), qel::NotSameDeviceError);
    EXPECT_TRUE(qel::fs::exists(m_dir / "f"));
}

// move falls back to copying when a rename is not possible. As root, the owner, group and
// set-user-ID bit must carry over as well. Without root they stay the caller's.
TEST_F(CrossDevice, MoveCopiesDataModeAndOwnerAndRemovesSource) {
    writeFile(m_dir / "f", "payload", 0751);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown((m_dir / "f").c_str(), other_uid, other_gid), 0);
        ASSERT_EQ(::chmod((m_dir / "f").c_str(), 04751), 0);
    }
    qel::fs::move(m_dir / "f", *m_other / "f", false);
    EXPECT_FALSE(qel::fs::exists(m_dir / "f"));
    EXPECT_EQ(readFile(*m_other / "f"), "payload");
    const Info info = Info::get(*m_other / "f", false);
    EXPECT_EQ(info.mode() & 07777, root ? 04751u : 0751u);
    EXPECT_EQ(info.uid(), root ? other_uid : ::geteuid());
    EXPECT_EQ(info.gid(), root ? other_gid : ::getegid());
}

TEST_F(CrossDevice, FailedMoveLeavesSourceAndForeignTargetAlone) {
    writeFile(m_dir / "f", "payload");
    qel::fs::mkdir(*m_other / "busy");
    writeFile(*m_other / "busy/inside", "theirs");
    // Opening a directory for writing fails before anything was written.
    EXPECT_THROW(qel::fs::move(m_dir / "f", *m_other / "busy", true), qel::FsError);
    EXPECT_EQ(readFile(m_dir / "f"), "payload");
    EXPECT_EQ(readFile(*m_other / "busy/inside"), "theirs");
}

// The 0500 directory lets the copy be read but not the source be unlinked, so move must delete its
// copy and keep the source. The expected text, "payload" with no "copy left", checks both.
TEST_F(CrossDevice, MoveRemovesItsCopyWhenTheSourceStays) {
    unprivileged::handOver(m_dir.path());
    unprivileged::handOver(m_other->path());
    const std::string result = unprivileged::run([&]() -> std::string {
        qel::fs::mkdir(m_dir / "ro");
        std::ofstream(m_dir / "ro/f") << "payload";
        ::chmod((m_dir / "ro").c_str(), 0500);
        try {
            qel::fs::move(m_dir / "ro/f", *m_other / "f", false);
            return "moved";
        } catch (const qel::FsError&) {
        }
        return readFile(m_dir / "ro/f") + (qel::fs::exists(*m_other / "f") ? " copy left" : "");
    });
    EXPECT_EQ(result, "payload");
}

} // namespace
