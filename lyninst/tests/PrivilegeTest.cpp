/*
 * Tests Privilege, which runs a command through su or sudo. toolArguments builds the tool's
 * argument list: sudo gets a -p prompt and each argument as its own word, while su gets one
 * command string built with shellCommand and shellQuote. Further tests check whether a tool is
 * available and how locateTools finds the tools along PATH. PrivilegeRun makes real runs through
 * scripts set as m_su and m_sudo, including stopRun ending the tool or cutting the line its
 * command reads. PrivilegeTest restores the static tool paths after each test, because the tests
 * overwrite them.
 */
#include "Privilege.h"

#include "Exception.h"
#include "QelPal.h"
#include "ScratchDir.h"
#include "StreamCapture.h"
#include "proc/Process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

namespace {

using qel::Privilege;
using Args = std::vector<std::string>;

// Keeps the located tool paths of the process as they were.
class PrivilegeTest : public testing::Test {
protected:
    void TearDown() override {
        Privilege::m_su = m_su;
        Privilege::m_sudo = m_sudo;
    }

private:
    // These copies are taken when the fixture is built, before the test body changes the static
    // paths.
    std::string m_su = Privilege::m_su;
    std::string m_sudo = Privilege::m_sudo;
};

// The re-invocation of the installer at /tmp/installer started with -b, for
// the group qel and the user alice.
const Args reinvocation = {"/tmp/installer", "-b", "--group", "qel", "--user", "alice",
                           "--", "--reinvoked"};

const std::string prompt = "Please provide the required credentials";

// No -E: a sudoers rule without SETENV must do.
TEST_F(PrivilegeTest, SudoGetsPromptAndEachArgumentSeparately) {
    Privilege::m_sudo = "/usr/bin/sudo";
    Privilege privilege;
    privilege.setTool(qel::SUDO);
    // The prompt is followed by a newline and sudo's own password line with %p and %H, then the
    // reinvocation unchanged.
    Args expected = {"/usr/bin/sudo", "-p", prompt + "\npassword for %p@%H: "};
    expected.insert(expected.end(), reinvocation.begin(), reinvocation.end());
    EXPECT_EQ(privilege.toolArguments(prompt, reinvocation, 0, false), expected);
}

TEST_F(PrivilegeTest, SudoForAnotherUserWithLogin) {
    Privilege::m_sudo = "/usr/bin/sudo";
    Privilege privilege;
    privilege.setTool(qel::SUDO);
    // With an empty prompt the -p text starts with the bare newline. A non-zero uid becomes -u
    // #uid, and login adds -i before the command.
    const Args expected = {"/usr/bin/sudo", "-p", "\npassword for %p@%H: ", "-u", "#65534",
                           "-i", "/bin/id", "-u"};
    EXPECT_EQ(privilege.toolArguments("", {"/bin/id", "-u"}, 65534, true), expected);
}

TEST_F(PrivilegeTest, SuGetsOneCommandString) {
    Privilege::m_su = "/bin/su";
    Privilege privilege;
    privilege.setTool(qel::SU);
    // No argument here needs quoting, so the command string is simply the arguments joined by
    // blanks.
    const Args expected = {"/bin/su", "-c",
                           "/tmp/installer -b --group qel --user alice -- --reinvoked"};
    EXPECT_EQ(privilege.toolArguments(prompt, reinvocation, 0, false), expected);
}

TEST_F(PrivilegeTest, SuForAnotherUserWithLoginNamesTheAccount) {
    Privilege::m_su = "/bin/su";
    Privilege privilege;
    privilege.setTool(qel::SU);
    qel::UserInfo nobody;
    nobody.setLoginName("nobody");
    nobody.resolve(true, true);
    // With login su gets -l, and the uid is turned back into its login name, which goes last after
    // the command string.
    const Args expected = {"/bin/su", "-l", "-c", "/bin/id -u", "nobody"};
    EXPECT_EQ(privilege.toolArguments("", {"/bin/id", "-u"}, nobody.uid(), true), expected);
}

struct Unavailable {
    qel::EscalationTool tool;
    const char* su;
    const char* sudo;
};

class PrivilegeUnavailable : public PrivilegeTest, public testing::WithParamInterface<Unavailable> {};

TEST_P(PrivilegeUnavailable, IsAUsageError) {
    Privilege::m_su = GetParam().su;
    Privilege::m_sudo = GetParam().sudo;
    Privilege privilege;
    privilege.setTool(GetParam().tool);
    EXPECT_FALSE(privilege.available());
    try {
        privilege.run(prompt, reinvocation, 0, false);
        FAIL() << "no error";
    } catch (const qel::UsageError& e) {
        EXPECT_NE(std::string(e.what()).find("Selected privilege escalation tool is not available"),
                  std::string::npos)
            << e.what();
    }
    // No process was started, so pid stays invalid.
    EXPECT_EQ(privilege.pid(), qel::proc::INVAL_PROC_ID);
}

// Each case either lacks the path of the chosen tool or chooses no tool at all.
INSTANTIATE_TEST_SUITE_P(Privilege, PrivilegeUnavailable,
                         testing::Values(Unavailable{qel::SU, "", "/usr/bin/sudo"},
                                         Unavailable{qel::SUDO, "/bin/su", ""},
                                         Unavailable{qel::UNKNOWN_TOOL, "/bin/su", "/usr/bin/sudo"}));

TEST_F(PrivilegeTest, StartsAsTheEffectiveUserWithoutTool) {
    Privilege privilege;
    EXPECT_EQ(privilege.tool(), qel::UNKNOWN_TOOL);
    EXPECT_EQ(privilege.user().uid(), qel::UserInfo::m_eff_info.uid());
    EXPECT_EQ(privilege.user().loginName(), qel::UserInfo::m_eff_info.loginName());
}

TEST_F(PrivilegeTest, ToolsAreLocatedAlongPath) {
    ScratchDir bin;
    const std::string su = bin.write("su", "#!/bin/sh\n");
    chmod(su.c_str(), 0755);
    const char* saved = std::getenv("PATH");
    const std::string path = saved ? saved : "";
    // Only the first PATH entry has a su, and the second directory does not exist, so m_sudo ends
    // up empty. PATH is restored right after the lookup.
    setenv("PATH", (bin.path() + ":/nonexistent").c_str(), 1);
    Privilege::locateTools();
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(Privilege::m_su, su);
    EXPECT_EQ(Privilege::m_sudo, "");
}

struct Quoting {
    const char* arg;
    const char* word;
};

// Prints a case by its argument in test names and failure output.
void PrintTo(const Quoting& q, std::ostream* out) {
    *out << "argument \"" << q.arg << "\"";
}

class ShellQuote : public testing::TestWithParam<Quoting> {};

TEST_P(ShellQuote, MakesOneShellWord) {
    EXPECT_EQ(qel::shellQuote(GetParam().arg), GetParam().word);
}

// Words made only of letters, digits and / - @ : , + = % _ . stay bare, and anything else is
// wrapped in single quotes. Each quote inside is closed, escaped and reopened, so a lone ' becomes
// ''\'''. Non-ASCII bytes are quoted as well.
INSTANTIATE_TEST_SUITE_P(
    Privilege, ShellQuote,
    testing::Values(Quoting{"/tmp/installer", "/tmp/installer"}, Quoting{"--reinvoked", "--reinvoked"},
                    Quoting{"-b", "-b"}, Quoting{"user@host:a,b+c=d%e_f.g", "user@host:a,b+c=d%e_f.g"},
                    Quoting{"", "''"}, Quoting{"/opt/my zop", "'/opt/my zop'"},
                    Quoting{"it's", "'it'\\''s'"}, Quoting{"'", "''\\'''"},
                    Quoting{"$HOME", "'$HOME'"}, Quoting{"a\"b", "'a\"b'"},
                    Quoting{"`id`", "'`id`'"}, Quoting{"a;b|c&d", "'a;b|c&d'"},
                    Quoting{"x*", "'x*'"}, Quoting{"~", "'~'"}, Quoting{"tab\there", "'tab\there'"},
                    Quoting{"line\nbreak", "'line\nbreak'"}, Quoting{"back\\slash", "'back\\slash'"},
                    Quoting{"gr\xc3\xbc\xc3\x9f", "'gr\xc3\xbc\xc3\x9f'"}));

// Arguments are quoted one by one and joined with single blanks. An empty list gives an empty
// string, while an empty argument gives ''.
TEST(ShellCommand, JoinsWithSingleBlanks) {
    EXPECT_EQ(qel::shellCommand({}), "");
    EXPECT_EQ(qel::shellCommand({""}), "''");
    EXPECT_EQ(qel::shellCommand({"/tmp/installer", "--dir", "/opt/my zop", "", "--"}),
              "/tmp/installer --dir '/opt/my zop' '' --");
}

// Real runs through stand-ins that do what the tools do once the password
// is accepted: su hands its command string to a shell, sudo executes its
// arguments. The command records every argument it receives.
class PrivilegeRun : public PrivilegeTest {
protected:
    void SetUp() override {
        m_pal = std::make_unique<qel::QelPal>(true, false, 2);
        m_record = m_dir / "record";
        // The recorder writes each argument in brackets, one per line, to m_record and exits 7.
        // This lets the test check both the words that arrived and the exit status passed back.
        m_recorder = script("recorder", "for a; do printf '[%s]\\n' \"$a\"; done > " + m_record +
                                            "\nexit 7\n");
        // The su script accepts only -c with exactly one string and runs it with sh. The sudo
        // script requires -p, drops it and its text with shift 2, and executes the rest. Exit 99
        // marks any other call.
        Privilege::m_su = script("su", "[ \"$1\" = -c ] && [ $# -eq 2 ] || exit 99\n"
                                       "exec /bin/sh -c \"$2\"\n");
        Privilege::m_sudo = script("sudo", "[ \"$1\" = -p ] || exit 99\n"
                                           "shift 2\nexec \"$@\"\n");
    }
    void TearDown() override {
        m_pal.reset();
        PrivilegeTest::TearDown();
    }

    std::string script(const std::string& name, const std::string& body) {
        const std::string path = m_dir.write(name, "#!/bin/sh\n" + body);
        chmod(path.c_str(), 0755);
        return path;
    }
    std::string recorded() const {
        std::ifstream in(m_record);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    ScratchDir m_dir;
    std::string m_record;
    std::string m_recorder;

private:
    std::unique_ptr<qel::QelPal> m_pal;
};

// This list has blanks, quotes, $, backticks, * and an empty word. Through su, each must still
// reach the recorder as one unchanged word after the script's sh -c parse.
const Args awkward = {"--dir", "/opt/my zop", "it's", "$HOME", "", "a\"b`id`", "*", "plain-1"};
const char* const awkwardRecord =
    "[--dir]\n[/opt/my zop]\n[it's]\n[$HOME]\n[]\n[a\"b`id`]\n[*]\n[plain-1]\n";

class PrivilegeRunThrough : public PrivilegeRun, public testing::WithParamInterface<qel::EscalationTool> {};

TEST_P(PrivilegeRunThrough, CommandGetsEveryArgumentUnchanged) {
    Privilege privilege;
    privilege.setTool(GetParam());
    Args command = {m_recorder};
    command.insert(command.end(), awkward.begin(), awkward.end());
    qel::test::StreamCapture out(std::cout);
    const qel::proc::WaitResult result = privilege.run(prompt, command, 0, false);
    ASSERT_TRUE(result.done);
    EXPECT_EQ(result.exitCode(), 7);
    EXPECT_EQ(recorded(), awkwardRecord);
    // su asks in its own words, so the prompt comes first; sudo shows it.
    EXPECT_EQ(out.text(), GetParam() == qel::SU ? prompt + "\n" : "");
    // Once the run has ended, pid is back to invalid.
    EXPECT_EQ(privilege.pid(), qel::proc::INVAL_PROC_ID);
}

INSTANTIATE_TEST_SUITE_P(Privilege, PrivilegeRunThrough, testing::Values(qel::SU, qel::SUDO));

// Calls stopRun once the tool runs (and has started its command, when
// started is set), as the quit handler would.
std::thread stopOnceRunning(Privilege& privilege, bool started) {
    // privilege is captured by reference, so the caller must join the thread before privilege goes
    // away. The thread polls every 5 ms for a pid, and when started is set also for a child of
    // that pid.
    return std::thread([&privilege, started] {
        while (privilege.pid() == qel::proc::INVAL_PROC_ID ||
               (started && qel::proc::childrenOf(privilege.pid()).empty()))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        privilege.stopRun();
    });
}

TEST_F(PrivilegeRun, StopEndsAToolThatStartedNothingYet) {
    Privilege privilege;
    privilege.setTool(qel::SUDO);
    // Before run there is no process, so stopRun neither acts nor marks the privilege interrupted.
    privilege.stopRun(); // nothing runs yet: does nothing
    EXPECT_FALSE(privilege.interrupted());
    // As at the password prompt: the tool itself runs.
    Privilege::m_sudo = script("sudo", "exec /bin/sleep 30\n");
    std::thread stopper = stopOnceRunning(privilege, false);
    const qel::proc::WaitResult result = privilege.run("", {"/bin/true"}, 0, false);
    stopper.join();
    ASSERT_TRUE(result.done);
    // The tool itself was killed, so the result holds a signal instead of an exit code.
    EXPECT_EQ(result.termSignal(), SIGTERM);
    EXPECT_TRUE(privilege.interrupted());
}

TEST_F(PrivilegeRun, StopCutsTheLineThatTheStartedCommandWatches) {
    Privilege privilege;
    privilege.setTool(qel::SUDO);
    // A tool that waits for its command, which reads the line through /proc
    // until it is cut; the command finds it by the token among its arguments.
    Privilege::m_sudo = script("sudo", "shift 2\n\"$@\"\nexit $?\n");
    std::thread stopper = stopOnceRunning(privilege, true);
    // lineToken is split at its colon by ${1%:*} and ${1#*:} into a process id and a descriptor
    // number under /proc. cat blocks on that descriptor until stopRun cuts the line, and the
    // command's exit 5 then passes out through the script's exit $?.
    const qel::proc::WaitResult result = privilege.run(
        "", {"/bin/sh", "-c", "cat /proc/${1%:*}/fd/${1#*:}; exit 5", "sh", privilege.lineToken()},
        0, false);
    stopper.join();
    ASSERT_TRUE(result.done);
    EXPECT_EQ(result.exitCode(), 5);
    EXPECT_TRUE(privilege.interrupted());
}

} // namespace
