/*
 * Tests the distribution support rules: judgeSupport on a table of version bounds,
 * checkDistroSupport on fake system trees, the continue question for an unsupported system, and
 * the exact text of the supported list. Each table row becomes its own test, named by caseName.
 * The checkDistroSupport tests write only the release file that identifies a system under a
 * scratch root and compare the whole wrapped warning. The question tests feed typed answers
 * through a pipe and check how the output begins and ends.
 */
#include "distro/Support.h"

#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using qel::Support;

// One table row: the distribution, the version split into major and minor, and the expected
// verdict.
struct VersionCase {
    qel::DistroId distro;
    std::size_t major, minor;
    Support verdict;
};

// Gives each verdict a readable name so that failures print words. A value outside the enum also
// falls through to "Unrecognised".
const char* verdictName(Support verdict) {
    switch (verdict) {
    case Support::SUPPORTED:
        return "Supported";
    case Support::TOO_OLD:
        return "TooOld";
    case Support::TOO_NEW:
        return "TooNew";
    case Support::UNRECOGNISED:
        break;
    }
    return "Unrecognised";
}

// "Debian_7_4_Supported": the case as a test name and in failure messages.
std::string caseName(const VersionCase& c) {
    // The distribution is streamed with operator<<, so the name uses however that type prints.
    std::ostringstream name;
    name << c.distro << '_' << c.major << '_' << c.minor << '_' << verdictName(c.verdict);
    std::string text = name.str();
    // Test names may only hold letters, digits and underscores, so every other character, such as
    // a blank or a dot in the printed distribution, becomes an underscore.
    for (char& ch : text)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return text;
}

void PrintTo(const VersionCase& c, std::ostream* out) { *out << caseName(c); }

class SupportTable : public testing::TestWithParam<VersionCase> {};

TEST_P(SupportTable, JudgesTheVersion) {
    const VersionCase& c = GetParam();
    // For Ubuntu the rows fix the range 10.4 to 12.4. Version 12.10 is too new because, with the
    // same major 12, its minor 10 exceeds 4, while 11.10 lies inside because its major is below
    // 12.
    EXPECT_EQ(verdictName(qel::judgeSupport(c.distro, c.major, c.minor)), verdictName(c.verdict));
}

// Each bound is met from both sides, and passed with the major version on one
// side and the minor on the other: the two parts are one version number.
INSTANTIATE_TEST_SUITE_P(
    Bounds, SupportTable,
    testing::Values(VersionCase{qel::UBUNTU, 12, 4, Support::SUPPORTED},
                    VersionCase{qel::UBUNTU, 12, 10, Support::TOO_NEW},
                    VersionCase{qel::UBUNTU, 11, 10, Support::SUPPORTED},
                    VersionCase{qel::UBUNTU, 13, 1, Support::TOO_NEW},
                    VersionCase{qel::UBUNTU, 10, 4, Support::SUPPORTED},
                    VersionCase{qel::UBUNTU, 10, 3, Support::TOO_OLD},
                    VersionCase{qel::UBUNTU, 9, 10, Support::TOO_OLD},
                    VersionCase{qel::UBUNTU, 11, 1, Support::SUPPORTED},
                    VersionCase{qel::UBUNTU, 14, 4, Support::TOO_NEW},
                    VersionCase{qel::DEBIAN, 7, 5, Support::TOO_NEW},
                    VersionCase{qel::DEBIAN, 7, 4, Support::SUPPORTED},
                    VersionCase{qel::DEBIAN, 6, 9, Support::SUPPORTED},
                    VersionCase{qel::DEBIAN, 8, 0, Support::TOO_NEW},
                    VersionCase{qel::DEBIAN, 5, 0, Support::SUPPORTED},
                    VersionCase{qel::DEBIAN, 4, 9, Support::TOO_OLD},
                    VersionCase{qel::CENTOS, 0, 0, Support::TOO_OLD},
                    VersionCase{qel::CENTOS, 5, 9, Support::TOO_OLD},
                    VersionCase{qel::CENTOS, 6, 0, Support::SUPPORTED},
                    VersionCase{qel::CENTOS, 6, 5, Support::SUPPORTED},
                    VersionCase{qel::CENTOS, 6, 6, Support::TOO_NEW},
                    VersionCase{qel::CENTOS, 7, 0, Support::TOO_NEW},
                    VersionCase{qel::REDHAT, 6, 0, Support::SUPPORTED},
                    VersionCase{qel::REDHAT, 5, 9, Support::TOO_OLD},
                    VersionCase{qel::REDHAT, 7, 0, Support::TOO_NEW},
                    VersionCase{qel::GENTOO, 2, 2, Support::SUPPORTED},
                    VersionCase{qel::GENTOO, 2, 1, Support::TOO_OLD},
                    VersionCase{qel::GENTOO, 2, 3, Support::TOO_NEW},
                    VersionCase{qel::GENTOO, 1, 9, Support::TOO_OLD},
                    VersionCase{qel::GENTOO, 3, 0, Support::TOO_NEW},
                    VersionCase{qel::ARCH, 0, 0, Support::SUPPORTED},
                    VersionCase{qel::ARCH, 2014, 6, Support::SUPPORTED},
                    VersionCase{qel::OPENSUSE, 11, 4, Support::SUPPORTED},
                    VersionCase{qel::OPENSUSE, 11, 3, Support::TOO_OLD},
                    VersionCase{qel::OPENSUSE, 10, 9, Support::TOO_OLD},
                    VersionCase{qel::OPENSUSE, 12, 1, Support::SUPPORTED},
                    VersionCase{qel::OPENSUSE, 12, 9, Support::SUPPORTED},
                    VersionCase{qel::OPENSUSE, 13, 1, Support::SUPPORTED},
                    VersionCase{qel::OPENSUSE, 13, 2, Support::TOO_NEW},
                    VersionCase{qel::OPENSUSE, 14, 0, Support::TOO_NEW},
                    VersionCase{qel::SLES, 11, 3, Support::SUPPORTED},
                    VersionCase{qel::SLES, 11, 4, Support::TOO_NEW},
                    VersionCase{qel::SLES, 10, 9, Support::SUPPORTED},
                    VersionCase{qel::SLES, 12, 0, Support::TOO_NEW},
                    VersionCase{qel::SLES, 10, 2, Support::SUPPORTED},
                    VersionCase{qel::SLES, 10, 1, Support::TOO_OLD},
                    VersionCase{qel::SLES, 9, 9, Support::TOO_OLD},
                    VersionCase{qel::SLES, 11, 0, Support::SUPPORTED},
                    VersionCase{qel::UNKNOWN_DISTRO, 0, 0, Support::UNRECOGNISED}),
    [](const testing::TestParamInfo<VersionCase>& info) { return caseName(info.param); });

// Product name inserted into the warnings; its length decides where the expected texts below are
// broken.
const char* const product = "QEL Zonal Outpost Probe Server 2.00";

// What checkDistroSupport prints for the system in the fixture tree.
std::string checkOutput(const ScratchDir& root, bool expected_result) {
    // Distro reads the system description from files under the given root rather than from the
    // real system, so each test builds its own fake system.
    const qel::Distro distro(root.path());
    std::ostringstream out;
    // True only for a supported system; every warning case returns false.
    EXPECT_EQ(qel::checkDistroSupport(distro, product, out), expected_result);
    return out.str();
}

TEST(CheckDistroSupport, ASupportedSystemPassesSilently) {
    ScratchDir root;
    root.mkdir("etc");
    // A Debian 6 release lies inside the supported 5.0 to 7.4 range, so nothing is printed.
    root.write("etc/debian_version", "6.0.7\n");
    EXPECT_EQ(checkOutput(root, true), "");
}

TEST(CheckDistroSupport, ATooNewUbuntuGetsTheWrappedWarning) {
    ScratchDir root;
    root.mkdir("etc");
    // 12.10 is above the newest supported 12.4, so the too-new message names both versions.
    root.write("etc/lsb-release", "DISTRIB_ID=Ubuntu\nDISTRIB_RELEASE=12.10\n");
    EXPECT_EQ(checkOutput(root, false),
              "You're using a version of Ubuntu that is too new for this version of QEL Zonal \n"
              "Outpost Probe Server 2.00. The newest supported version is 12.4 but you are \n"
              "using 12.10. Please consider getting an updated software package from us.\n");
}

TEST(CheckDistroSupport, ATooOldSlesGetsTheWrappedWarning) {
    ScratchDir root;
    root.mkdir("etc");
    // VERSION and PATCHLEVEL give 10.1, just below the oldest supported 10.2.
    root.write("etc/SuSE-release", "VERSION = 10\nPATCHLEVEL = 1\n");
    EXPECT_EQ(checkOutput(root, false),
              "You're using a version of SuSE Enterprise Server that is too old for this \n"
              "version of QEL Zonal Outpost Probe Server 2.00. The oldest supported version is \n"
              "10.2 but you are using 10.1. Please consider updating your operating system.\n");
}

TEST(CheckDistroSupport, AnUnknownSystemGetsTheTwoLineWarning) {
    ScratchDir root;
    root.mkdir("etc");
    // Only an os-release naming a distribution outside the table is present. The verdict is
    // unrecognised, and the two-line warning carries no versions.
    root.write("etc/os-release", "ID=fedora\nVERSION_ID=20\n");
    EXPECT_EQ(checkOutput(root, false),
              "Warning: Unable to determine or recognize the running Linux distribution\n"
              "Installation may fail or some features may be unavailable\n");
}

// The answers a user types, on a pipe that the question reads.
class Answers {
public:
    // Throws on failure so the test stops before a question reads incomplete input. Closing the
    // write end makes end of input follow the typed text.
    explicit Answers(const std::string& typed) {
        if (::pipe(m_fds) != 0)
            throw std::runtime_error("pipe failed");
        if (::write(m_fds[1], typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
            throw std::runtime_error("write failed");
        ::close(m_fds[1]);
    }
    ~Answers() { ::close(m_fds[0]); }
    int fd() const { return m_fds[0]; }

private:
    int m_fds[2];
};

// Printed first in both batch and interactive mode, before any question.
const char* const unsupported_paragraph =
    "\nThis QEL software might not run correctly on this operating system. We can't \n"
    "offer support in such cases.\n";

TEST(AskContinueUnsupported, BatchGoesOnWithoutAQuestion) {
    Answers answers("no\n");
    std::ostringstream out;
    // Batch mode prints the paragraph but reads nothing, so the "no" waiting in the pipe is
    // ignored and the decision is YES.
    EXPECT_EQ(qel::askContinueUnsupported(true, out, answers.fd()), qel::Continue::YES);
    EXPECT_EQ(out.str(), unsupported_paragraph);
}

TEST(AskContinueUnsupported, TheAnswerDecides) {
    // An unrecognised line followed by a valid one is asked again. End of input, whether after
    // "maybe", on an empty pipe or after an unfinished "y", gives NO_ANSWER rather than NO.
    const struct {
        const char* typed;
        qel::Continue decision;
    } cases[] = {{"y\n", qel::Continue::YES},          {"yes\n", qel::Continue::YES},
                 {"n\n", qel::Continue::NO},           {"no\n", qel::Continue::NO},
                 {"maybe\nyes\n", qel::Continue::YES}, {"", qel::Continue::NO_ANSWER},
                 {"maybe\n", qel::Continue::NO_ANSWER}, {"y", qel::Continue::NO_ANSWER}};
    for (const auto& c : cases) {
        Answers answers(c.typed);
        std::ostringstream out;
        EXPECT_EQ(qel::askContinueUnsupported(false, out, answers.fd()), c.decision) << c.typed;
        // rfind starting at position 0 only tests whether the output begins with the paragraph and
        // the question; repeated prompts may follow.
        EXPECT_EQ(out.str().rfind(std::string(unsupported_paragraph) +
                                      "\nDo you want to continue the installation anyway?\n\n\t"
                                      "(yes/y/no/n): ",
                                  0),
                  0u)
            << out.str();
        // Every outcome, end of input included, should leave the output ending in a line feed so
        // that later text starts on a fresh line.
        EXPECT_EQ(out.str().back(), '\n');
    }
}

TEST(PrintSupportedDistros, ExactText) {
    std::ostringstream out;
    // Compared in full, so any change to the list or to its wrapping must be made in this text as
    // well.
    qel::printSupportedDistros(out);
    EXPECT_EQ(out.str(),
              "This software is designed in a way that it can support many different Linux \n"
              "systems without relying on distribution specific functions. However we can only \n"
              "provide full support and quality assurance for a limited subset of the more \n"
              "common and recent Linux distributions.\n"
              "\n"
              "The following Linux distributions are fully supported:\n"
              "\n"
              "- Debian versions 5, 6 and 7 (lenny, squeeze and wheezy)\n"
              "- CentOS version 6.x\n"
              "- Ubuntu versions 10, 11, 12 and 13\n"
              "- SuSE Enterprise Server version 11\n"
              "- OpenSuSE version 12 and 13\n"
              "\n"
              "The following Linux distributions usually work but are not officially \n"
              "supported:\n"
              "\n"
              "- RedHat version 6.x\n"
              "- Recent versions of Gentoo as of Jun 27 2014\n"
              "- Recent versions of Arch Linux as of Jun 27 2014\n");
}

} // namespace
