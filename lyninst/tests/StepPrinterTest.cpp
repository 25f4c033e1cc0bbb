/*
 * Checks the step marks and the percentage display of console step output by capturing standard
 * output and standard error while the terminal's colour and progress flags are forced. Each
 * fixture saves those static Terminal flags when it is built and restores them in TearDown, so one
 * test's settings cannot leak into the next. The progress tests drive StepProgress with explicit
 * time points instead of waiting, which makes the timing rules exact.
 */
#include "console/StepPrinter.h"

#include "StreamCapture.h"
#include "term/Color.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using qel::term::Terminal;

class StepPrinter : public ::testing::Test {
protected:
    void colours(bool out, bool err) {
        Terminal::m_stdout_color = out;
        Terminal::m_stderr_color = err;
    }
    void TearDown() override { colours(m_out, m_err); }

private:
    // Captured when the fixture is constructed, before the test body changes the flags.
    bool m_out = Terminal::m_stdout_color;
    bool m_err = Terminal::m_stderr_color;
};

TEST_F(StepPrinter, SucceededIsGreenOnStandardOutput) {
    colours(true, true);
    qel::test::StreamCapture out(std::cout);
    qel::test::StreamCapture err(std::cerr);
    qel::StepPrinter().printSucceeded();
    EXPECT_EQ(out.text(), "\x1b[2m\x1b[32msucceeded\n\x1b[0m");
    EXPECT_EQ(err.text(), "");
}

TEST_F(StepPrinter, FailedWordOnStandardOutputColourOnStandardError) {
    colours(true, true);
    qel::test::StreamCapture out(std::cout);
    qel::test::StreamCapture err(std::cerr);
    qel::StepPrinter().printFailed();
    EXPECT_EQ(out.text(), "failed\n");
    // With colour on, the word still goes to standard output, while the colour sequences alone
    // land on standard error.
    EXPECT_EQ(err.text(), "\x1b[2m\x1b[31m\x1b[0m");
}

TEST_F(StepPrinter, MarksWithoutColourAndWithOptions) {
    colours(false, false);
    qel::test::StreamCapture out(std::cout);
    qel::test::StreamCapture err(std::cerr);
    qel::StepPrinter printer;
    // The first flag adds a leading blank and the second an extra line feed: " succeeded\n\n"
    // here, then " failed\n".
    printer.printSucceeded(true, true);
    printer.printFailed(true, false);
    EXPECT_EQ(out.text(), " succeeded\n\n failed\n");
    EXPECT_EQ(err.text(), "");
}

class StepProgress : public ::testing::Test {
protected:
    using Clock = qel::StepProgress::Clock;
    void TearDown() override {
        Terminal::m_stdout_progress = m_saved;
        Terminal::m_stdout_color = m_colour;
    }

    // Feeds a run of (milliseconds since the start, percent done) to a
    // progress display and returns what it wrote.
    std::string run(const std::vector<std::pair<int, int>>& steps) {
        qel::test::StreamCapture out(std::cout);
        qel::StepProgress progress;
        const Clock::time_point start = Clock::now();
        progress.start(start);
        for (const auto& step : steps)
            progress.advance(step.second, 100, start + std::chrono::milliseconds(step.first));
        progress.erase();
        return out.text();
    }

private:
    bool m_saved = Terminal::m_stdout_progress;
    bool m_colour = Terminal::m_stdout_color;
};

TEST_F(StepProgress, AfterASecondAtMostFourTimesASecondThenErased) {
    Terminal::m_stdout_progress = true;
    // Nothing is shown before 1000 ms, and 42% appears at 1000. The values 50 and 55 fall within
    // 250 ms of that and are skipped, and 57% appears at 1250. At 1600 the value is unchanged, so
    // nothing is printed, and 100% appears at 1700. Each value backs up over the previous one with
    // backspaces, and erase blanks the last value and backs up again.
    EXPECT_EQ(run({{100, 5}, {999, 40}, {1000, 42}, {1100, 50}, {1249, 55}, {1250, 57},
                   {1600, 57}, {1700, 100}}),
              "42%\b\b\b57%\b\b\b100%\b\b\b\b    \b\b\b\b");
}

TEST_F(StepProgress, AShortStepShowsNothing) {
    Terminal::m_stdout_progress = true;
    // The step reaches 100% before a second has passed, so the display never appears.
    EXPECT_EQ(run({{10, 50}, {900, 100}}), "");
}

TEST_F(StepProgress, NothingWhereTheTerminalTakesNone) {
    Terminal::m_stdout_progress = false;
    EXPECT_EQ(run({{1000, 42}, {2000, 90}}), "");
}

// The mark ends the line as it would without the percentage.
TEST_F(StepProgress, TheMarkErasesThePercentageFirst) {
    Terminal::m_stdout_progress = true;
    Terminal::m_stdout_color = false;
    qel::StepPrinter printer;
    qel::test::StreamCapture out(std::cout);
    // The printer's own observer. The cast depends on it being a StepProgress.
    qel::fs::TransferObserver* progress = printer.stepProgress();
    const Clock::time_point later = Clock::now() + std::chrono::seconds(2);
    // Two seconds from now is past the one-second delay, so 70% is printed at once.
    static_cast<qel::StepProgress*>(progress)->advance(7, 10, later);
    // The first mark blanks the three characters of "70%" before printing. The second mark finds
    // nothing left to erase.
    printer.printSucceeded();
    printer.printFailed();
    EXPECT_EQ(out.text(), "70%\b\b\b   \b\b\bsucceeded\nfailed\n");
}

} // namespace
