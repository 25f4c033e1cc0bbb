/*
 * Tests the console questions by feeding typed answers through a pipe and capturing every prompt
 * in a string stream. Each test builds an Answers pipe, redirects a question to its read end and
 * to the output stream, calls ask once, and compares the returned flag, the stored answer and the
 * full prompt text. The yes/no cases fix how often the prompt repeats before an accepted answer or
 * the end of input. The death test checks that a quit request from another thread ends a waiting
 * question as the end of input does.
 */
#include "console/Question.h"

#include "term/Input.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <string>
#include <unistd.h>

namespace {

// The answers a user types, behind a pipe that ends after them.
class Answers {
public:
    // Writes all the typed text before any reading and then closes the write end, so a reader sees
    // end of input right after the last character. Text longer than the pipe's buffer would block
    // this write, because nothing reads yet.
    explicit Answers(const std::string& typed) {
        qel::term::Input::setup();
        EXPECT_EQ(::pipe(m_fds), 0);
        EXPECT_EQ(::write(m_fds[1], typed.data(), typed.size()),
                  static_cast<ssize_t>(typed.size()));
        ::close(m_fds[1]);
    }
    // Only the read end is still open here, so this releases the pipe.
    ~Answers() { ::close(m_fds[0]); }
    int fd() const { return m_fds[0]; }

private:
    // Read end at index 0 and write end at index 1, as pipe fills them.
    int m_fds[2];
};

// The exact text of one asking of the yes/no question: a blank line, the question, a blank line
// and the tab-indented list of choices.
const std::string yes_no_prompt = "\nGo on?\n\n\t(yes/y/no/n): ";

// Concatenates n copies of s, so times(p, 2) is p followed by p; zero or a negative n gives the
// empty string.
std::string times(const std::string& s, int n) {
    std::string out;
    while (n-- > 0)
        out += s;
    return out;
}

// One yes/no run: the input, the value ask should return and how many times the prompt should be
// printed.
struct YesNoCase {
    std::string typed;
    bool result;
    int prompts;
};

// The typed input with its line ends visible.
void PrintTo(const YesNoCase& c, std::ostream* out) {
    *out << "typed \"";
    for (char ch : c.typed)
        *out << (ch == '\n' ? std::string("\\n") : std::string(1, ch));
    *out << '"';
}

class YesNo : public ::testing::TestWithParam<YesNoCase> {};

TEST_P(YesNo, Answer) {
    const YesNoCase& c = GetParam();
    Answers in(c.typed);
    std::ostringstream out;
    qel::YesNoQuestion q("Go on?");
    q.redirect(in.fd(), out);
    EXPECT_EQ(q.ask(), c.result) << c.typed;
    // Counting the prompts shows how many lines were refused. For example, "what\n" followed by
    // end of input prints the prompt twice and returns false.
    EXPECT_EQ(out.str(), times(yes_no_prompt, c.prompts)) << c.typed;
}

// In the fifth case "Y", "YES", the empty line and "maybe" are each refused and asked again, and
// "y" is then taken after five prompts. So matching is expected to be case-sensitive, and an empty
// line is not an answer here.
INSTANTIATE_TEST_SUITE_P(Question, YesNo,
                         ::testing::Values(YesNoCase{"y\n", true, 1}, YesNoCase{"yes\n", true, 1},
                                           YesNoCase{"n\n", false, 1}, YesNoCase{"no\n", false, 1},
                                           YesNoCase{"Y\nYES\n\nmaybe\ny\n", true, 5},
                                           YesNoCase{"", false, 1},
                                           YesNoCase{"what\n", false, 2},
                                           // Only a finished line is an answer.
                                           YesNoCase{"y", false, 1}));

TEST(Question, DefaultTakesTheEmptyAnswer) {
    Answers in("\n");
    std::ostringstream out;
    // An empty line takes the default. The default is shown in brackets in place of the "> "
    // marker used when there is neither a choice nor a default.
    qel::Question q("Directory?", {}, "/opt/qel");
    q.redirect(in.fd(), out);
    EXPECT_TRUE(q.ask());
    EXPECT_EQ(q.answer(), "/opt/qel");
    EXPECT_EQ(out.str(), "\nDirectory?\n\n\t[/opt/qel]: ");
}

TEST(Question, FreeAnswerWithoutChoicesOrDefault) {
    Answers in("\nsomething\n");
    std::ostringstream out;
    // Without a default an empty line is refused and the question is asked again, so the prompt
    // appears twice before "something" is taken.
    qel::Question q("Name?");
    q.redirect(in.fd(), out);
    EXPECT_TRUE(q.ask());
    EXPECT_EQ(q.answer(), "something");
    EXPECT_EQ(out.str(), "\nName?\n\n\t> \nName?\n\n\t> ");
}

TEST(Question, CaseInsensitiveChoiceIsReplacedByTheChoice) {
    Answers in("BLUE\n");
    std::ostringstream out;
    // Choices are expected to match regardless of case, and the stored answer is the choice as
    // listed ("Blue"), not as typed.
    qel::Question q("Colour?", {"red", "Blue"}, "red", true);
    q.redirect(in.fd(), out);
    EXPECT_TRUE(q.ask());
    EXPECT_EQ(q.answer(), "Blue");
    EXPECT_EQ(out.str(), "\nColour?\n\n\t(red/Blue) [red]: ");
}

TEST(Question, LongTextIsWrapped) {
    Answers in("x\n");
    std::ostringstream out;
    // Two 50-character words make a 100-character text, which should break after the first word.
    // Each word keeps its trailing blank before the line feed.
    const std::string word = std::string(49, 'w') + " ";
    qel::Question q(word + word);
    q.redirect(in.fd(), out);
    q.ask();
    EXPECT_EQ(out.str(), "\n" + word + "\n" + word + "\n\n\t> ");
}

class EvenOnly : public qel::IAnswerCheck {
public:
    // Takes the digit value of the last character: "3" gives 3, which is odd, so it writes "odd!"
    // and refuses; "4" is accepted.
    bool accept(std::ostream& out, const std::string& answer) override {
        if ((answer.back() - '0') % 2 == 0)
            return true;
        out << "odd!";
        return false;
    }
};

TEST(Question, CheckRejectsAndAsksAgain) {
    Answers in("3\n4\n");
    std::ostringstream out;
    EvenOnly check;
    qel::Question q("Number?", {}, "", false, &check);
    q.redirect(in.fd(), out);
    EXPECT_TRUE(q.ask());
    EXPECT_EQ(q.answer(), "4");
    // The check's message follows the first prompt directly, and then the whole prompt is written
    // again for the second line.
    EXPECT_EQ(out.str(), "\nNumber?\n\n\t> odd!\nNumber?\n\n\t> ");
}

// A quit request ends a waiting question as the end of input does; the
// request is for good, so this runs in a child process.
TEST(QuestionDeathTest, QuitRequestEndsTheWaitWithNo) {
    // The threadsafe style runs the child by re-executing the test binary rather than forking the
    // current process, which matters because the child starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 5 only when ask returned false and the prompt was printed exactly once;
    // any other outcome exits with 1.
    EXPECT_EXIT(
        {
            qel::term::Input::setup();
            int fds[2];
            if (::pipe(fds) != 0)
                std::exit(1);
            std::thread quit([] {
                ::usleep(100000);
                // Fires after about 100 ms while ask is blocked on the pipe. The pipe's write end
                // stays open, so without this call no end of input would ever arrive.
                qel::term::Input::interrupt();
            });
            std::ostringstream out;
            qel::YesNoQuestion q("Go on?");
            q.redirect(fds[0], out);
            const bool answer = q.ask();
            quit.join();
            std::exit(!answer && out.str() == yes_no_prompt ? 5 : 1);
        },
        ::testing::ExitedWithCode(5), "");
}

} // namespace
