/*
 * Tests the escape text written for colour and attribute specs and the guards, and how
 * Terminal::setup picks the colour flags. The flags are shared statics, so each test sets them
 * through ColorFlags and captures the stream it checks. The parameterised suite changes the two
 * environment variables, reruns setup and restores both afterwards.
 */
#include "term/Color.h"

#include "StreamCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace {

using qel::term::AttrSpec;
using qel::term::ColorGuard;
using qel::term::ColorSpec;
using qel::term::Terminal;
using qel::test::StreamCapture;

// Sets the two colour flags for one test and restores them afterwards.
class ColorFlags {
public:
    // Keeps the previous flags so that one test's settings do not leak into the next test.
    ColorFlags(bool out, bool err)
        : m_out(Terminal::m_stdout_color), m_err(Terminal::m_stderr_color) {
        Terminal::m_stdout_color = out;
        Terminal::m_stderr_color = err;
    }
    ~ColorFlags() {
        Terminal::m_stdout_color = m_out;
        Terminal::m_stderr_color = m_err;
    }

private:
    bool m_out;
    bool m_err;
};

TEST(Color, SpecIsWrittenBackgroundFirst) {
    ColorFlags flags(true, true);
    StreamCapture out(std::cout);
    std::cout << ColorSpec{qel::term::BLUE, true, qel::term::WHITE, false, false};
    // The background comes first. WHITE, not bright, gives ESC[2m ESC[47m. BLUE, bright, then
    // gives ESC[1m ESC[34m.
    EXPECT_EQ(out.text(), "\x1b[2m\x1b[47m\x1b[1m\x1b[34m");
}

TEST(Color, UnchangedLayersAreLeftOut) {
    ColorFlags flags(true, true);
    StreamCapture err(std::cerr);
    // The default-built spec adds nothing to the captured text, and an UNCHANGED background writes
    // no sequence.
    std::cerr << ColorSpec{qel::term::RED, false, qel::term::UNCHANGED, false, false}
              << ColorSpec{};
    EXPECT_EQ(err.text(), "\x1b[2m\x1b[31m");
}

TEST(Color, AttributesInFixedOrder) {
    ColorFlags flags(true, true);
    StreamCapture out(std::cout);
    std::cout << AttrSpec{qel::term::ATTR_BLINK | qel::term::ATTR_UNDERLINE | qel::term::ATTR_RESET,
                          false};
    // The flags are set in a different order from the output, which shows that the output order is
    // fixed by the code: reset, then underline, then blink.
    EXPECT_EQ(out.text(), "\x1b[0m\x1b[4m\x1b[5m");
}

TEST(Color, EachStandardStreamHasItsOwnFlag) {
    ColorFlags flags(false, true);
    StreamCapture out(std::cout);
    StreamCapture err(std::cerr);
    const ColorSpec green{qel::term::GREEN, false, qel::term::UNCHANGED, false, false};
    std::cout << green << "plain";
    std::cerr << green << AttrSpec{qel::term::ATTR_RESET, false};
    EXPECT_EQ(out.text(), "plain");
    EXPECT_EQ(err.text(), "\x1b[2m\x1b[32m\x1b[0m");
}

TEST(Color, OtherStreamsGetColourOnlyWhenForced) {
    ColorFlags flags(true, true);
    // A string stream is neither std::cout nor std::cerr, so only the forced pair writes anything,
    // even with both flags on.
    std::ostringstream os;
    os << ColorSpec{qel::term::RED, false, qel::term::UNCHANGED, false, false}
       << AttrSpec{qel::term::ATTR_RESET, false};
    EXPECT_EQ(os.str(), "");
    os << ColorSpec{qel::term::RED, false, qel::term::UNCHANGED, false, true}
       << AttrSpec{qel::term::ATTR_RESET, true};
    EXPECT_EQ(os.str(), "\x1b[2m\x1b[31m\x1b[0m");
}

TEST(Color, CopiedGuardColoursItsStreamUntilItEnds) {
    ColorFlags flags(true, true);
    StreamCapture out(std::cout);
    StreamCapture err(std::cerr);
    {
        // The copy writes red to std::cerr at once and a reset when the scope ends. The text sent
        // to std::cout stays plain.
        ColorGuard guard(qel::term::ec_guard);
        std::cout << "failed\n";
    }
    EXPECT_EQ(out.text(), "failed\n");
    EXPECT_EQ(err.text(), "\x1b[2m\x1b[31m\x1b[0m");
}

TEST(Color, PredefinedGuardColours) {
    ColorFlags flags(true, true);
    StreamCapture out(std::cout);
    StreamCapture err(std::cerr);
    { ColorGuard g(qel::term::vc_guard); }
    { ColorGuard g(qel::term::gc_guard); }
    { ColorGuard g(qel::term::wc_guard); }
    // Each guard writes to its own stream: cyan and green go to std::cout, yellow goes to
    // std::cerr, and each colour is followed by its reset.
    EXPECT_EQ(out.text(), "\x1b[2m\x1b[36m\x1b[0m\x1b[2m\x1b[32m\x1b[0m");
    EXPECT_EQ(err.text(), "\x1b[2m\x1b[33m\x1b[0m");
}

TEST(Color, GuardWithoutColourWritesNothing) {
    ColorFlags flags(false, false);
    StreamCapture out(std::cout);
    {
        // With both flags off, neither the colour nor the closing reset is written.
        ColorGuard guard(qel::term::gc_guard);
        std::cout << "succeeded\n";
    }
    EXPECT_EQ(out.text(), "succeeded\n");
}

// The set-up reads the environment; each case restores it.
struct SetupCase {
    // A null pointer means the variable is unset. An empty string means it is set but empty.
    const char* no_color;
    const char* force_color;
    bool expect_forced_on;
    bool expect_off;
};

void PrintTo(const SetupCase& c, std::ostream* out) {
    *out << "QEL_NO_COLOR=" << (c.no_color ? c.no_color : "(unset)")
         << " QEL_FORCE_COLOR=" << (c.force_color ? c.force_color : "(unset)");
}

// Saves both variables before each case and restores them after it, then calls setup again so the
// flags match the real environment once more.
class TerminalSetup : public ::testing::TestWithParam<SetupCase> {
protected:
    void SetUp() override {
        save("QEL_NO_COLOR", m_no_color);
        save("QEL_FORCE_COLOR", m_force_color);
    }
    void TearDown() override {
        restore("QEL_NO_COLOR", m_no_color);
        restore("QEL_FORCE_COLOR", m_force_color);
        Terminal::setup();
    }
    static void apply(const char* name, const char* value) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }

private:
    static void save(const char* name, std::string& slot) {
        const char* v = std::getenv(name);
        // The '=' prefix keeps "set to empty" apart from "unset". Unset stores an empty slot,
        // while an empty value stores "=". The restore step skips the prefix.
        slot = v ? std::string(1, '=') + v : std::string();
    }
    static void restore(const char* name, const std::string& slot) {
        if (slot.empty())
            ::unsetenv(name);
        else
            ::setenv(name, slot.c_str() + 1, 1);
    }
    std::string m_no_color;
    std::string m_force_color;
};

TEST_P(TerminalSetup, Decision) {
    const SetupCase& c = GetParam();
    apply("QEL_NO_COLOR", c.no_color);
    apply("QEL_FORCE_COLOR", c.force_color);
    Terminal::setup();
    if (c.expect_off) {
        EXPECT_FALSE(Terminal::m_stdout_color);
        EXPECT_FALSE(Terminal::m_stderr_color);
    } else if (c.expect_forced_on) {
        EXPECT_TRUE(Terminal::m_stdout_color);
        EXPECT_TRUE(Terminal::m_stderr_color);
    } else {
        // With neither variable in force, each flag follows whether its own descriptor is a
        // terminal.
        EXPECT_EQ(Terminal::m_stdout_color, ::isatty(1) == 1);
        EXPECT_EQ(Terminal::m_stderr_color, ::isatty(2) == 1);
    }
}

// A set QEL_NO_COLOR switches colour off in every case, including an empty one and one with
// QEL_FORCE_COLOR also set. A set QEL_FORCE_COLOR, even an empty one, forces colour on.
INSTANTIATE_TEST_SUITE_P(Color, TerminalSetup,
                         ::testing::Values(SetupCase{"1", nullptr, false, true},
                                           SetupCase{"1", "1", false, true},
                                           SetupCase{"", "1", false, true},
                                           SetupCase{nullptr, "1", true, false},
                                           SetupCase{nullptr, "", true, false},
                                           SetupCase{nullptr, nullptr, false, false}));

} // namespace
