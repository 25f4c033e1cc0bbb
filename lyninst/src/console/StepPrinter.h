#pragma once
#include "fs/Transfer.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace qel {

// On a terminal that takes it, shows how far the open step is: once the
// step has run for about a second, a percentage after its opening text,
// rewritten in place at most four times a second. Elsewhere it writes
// nothing, so that the output is the same as without it.
class StepProgress : public fs::TransferObserver {
public:
    using Clock = std::chrono::steady_clock;

    // Starts timing a step.
    void start(Clock::time_point now = Clock::now());
    void transferred(uint64_t done, uint64_t total) override;
    // transferred() at a given time.
    void advance(uint64_t done, uint64_t total, Clock::time_point now);
    // Takes the percentage away again: the cursor stands where the step's
    // opening text left it, and the line holds nothing more.
    void erase();

private:
    bool m_on = false;
    Clock::time_point m_next;
    int m_percent = -1;
    std::size_t m_width = 0;
};

// Ends a step line, which the step opened with its own text, with the mark
// "succeeded" (green) or "failed" (red).
class StepPrinter {
public:
    // Both take away the progress shown on the line first.
    void printSucceeded(bool leading_blank = false, bool empty_line = false) const;
    void printFailed(bool leading_blank = false, bool empty_line = false) const;

    // Starts showing the progress of the open step; hand the result to the
    // transfer that feeds it.
    fs::TransferObserver* stepProgress();
    // For a step that ends without a mark: takes the progress away.
    void endProgress() const;

private:
    // Display state only: the marks, which change nothing else, erase it.
    mutable StepProgress m_progress;
};

} // namespace qel
