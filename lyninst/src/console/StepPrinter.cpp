#include "console/StepPrinter.h"

#include "gettext/Tr.h"
#include "term/Color.h"

#include <iostream>
#include <string>

namespace qel {

namespace {

constexpr std::chrono::milliseconds FIRST_DRAW{1000};
constexpr std::chrono::milliseconds REDRAW{250};

// The mark always goes to standard output; its colour goes to the guard's
// stream. Standard output is flushed first so that on a shared terminal the
// colour starts at the mark, not at the step's opening text.
void printMark(const term::ColorGuard& colour, const char* mark, bool leading_blank,
               bool empty_line) {
    std::cout.flush();
    term::ColorGuard guard(colour);
    if (leading_blank)
        std::cout << ' ';
    std::cout << mark << '\n';
    if (empty_line)
        std::cout << '\n';
    std::cout.flush();
}

} // namespace

void StepProgress::start(Clock::time_point now) {
    erase();
    m_on = term::Terminal::progressOn();
    m_next = now + FIRST_DRAW;
    m_percent = -1;
}

void StepProgress::transferred(uint64_t done, uint64_t total) {
    // Only the clock is read on every call; the terminal is written rarely.
    if (m_on)
        advance(done, total, Clock::now());
}

void StepProgress::advance(uint64_t done, uint64_t total, Clock::time_point now) {
    if (!m_on || now < m_next || total == 0)
        return;
    const int percent = static_cast<int>(done * 100 / total);
    if (percent <= m_percent)
        return;
    // The percentage only grows, so the new text covers the old one.
    const std::string text = std::to_string(percent) + "%";
    std::cout << std::string(m_width, '\b') << text << std::flush;
    m_width = text.size();
    m_percent = percent;
    m_next = now + REDRAW;
}

void StepProgress::erase() {
    if (m_width == 0)
        return;
    const std::string back(m_width, '\b');
    std::cout << back << std::string(m_width, ' ') << back << std::flush;
    m_width = 0;
}

void StepPrinter::printSucceeded(bool leading_blank, bool empty_line) const {
    endProgress();
    printMark(term::gc_guard, QEL_TR_INFO("succeeded"), leading_blank, empty_line);
}

void StepPrinter::printFailed(bool leading_blank, bool empty_line) const {
    endProgress();
    printMark(term::ec_guard, QEL_TR_INFO("failed"), leading_blank, empty_line);
}

fs::TransferObserver* StepPrinter::stepProgress() {
    m_progress.start();
    return &m_progress;
}

void StepPrinter::endProgress() const { m_progress.erase(); }

} // namespace qel
