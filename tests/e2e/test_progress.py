"""How far a long step is: on a terminal the step line shows a percentage
that grows and is gone when the step ends; through a pipe, or on a terminal
of type "dumb", the output is the same as without it, byte for byte.

zop-installer-big carries 256 MiB of generated data: unpacking it takes well
over the second after which a step shows its progress."""

import io
import re

import pexpect
import pytest

from steps import banner, clean_env, run_in, run_tty_in, succeeded, tty_text

UNPACK = "Unpacking installation data... "
VERIFY = "Verfying contained installation data... "
TARGET = "/tmp/unpacked"


@pytest.fixture(scope="module")
def big(module_sandbox, test_installer):
    module_sandbox.write_file("/etc/debian_version", "7.4\n")
    return module_sandbox, str(test_installer("big"))


def argv(exe, term, *args):
    env = {"LANG": "C", "QEL_NO_COLOR": "1"}
    if term:
        env["TERM"] = term
    return clean_env(**env) + [exe] + list(args)


def unpack_tty(box, exe, term):
    box.run(["rm", "-rf", TARGET])
    return run_tty_in(box, argv(exe, term, "--unpack", TARGET))


def rendered(line):
    """The line as a terminal shows it after the backspaces have done their work."""
    cells, position = [], 0
    for c in line:
        if c == "\b":
            position -= 1
        elif position < len(cells):
            cells[position] = c
            position += 1
        else:
            cells.append(c)
            position += 1
    return "".join(cells).rstrip(" ")


def step_line(text, step):
    """What follows the step's opening text on its line, and the percentages in it."""
    start = text.index(step) + len(step)
    rest = text[start:text.index("\n", start)]
    return rest, [int(p) for p in re.findall(r"(\d+)%", rest)]


def without_progress(text, step):
    """text with the step line's drawing taken out: only the mark follows the step."""
    rest, _ = step_line(text, step)
    return text.replace(step + rest, step + rendered(rest))


def test_unpacking_on_a_terminal_shows_a_growing_percentage(big):
    box, exe = big
    status, text = unpack_tty(box, exe, "xterm")
    assert status == 0, text
    rest, percents = step_line(text, UNPACK)
    assert percents, "no progress shown: " + repr(rest)
    assert percents == sorted(set(percents)) and 0 <= percents[0] and percents[-1] <= 100
    # Gone again: the line ends as it does without the percentage.
    assert rendered(UNPACK + rest) == UNPACK + "succeeded"
    assert without_progress(text, UNPACK) == banner() + UNPACK + succeeded()


def test_unpacking_through_a_pipe_or_on_a_dumb_terminal_shows_none(big):
    box, exe = big
    box.run(["rm", "-rf", TARGET])
    status, out, err = run_in(box, argv(exe, "xterm", "--unpack", TARGET))
    assert (status, out, err) == (0, banner() + UNPACK + succeeded(), "")
    status, text = unpack_tty(box, exe, "dumb")
    assert (status, text) == (0, banner() + UNPACK + succeeded())
    status, text = unpack_tty(box, exe, None)
    assert (status, text) == (0, banner() + UNPACK + succeeded())


def test_verification_on_a_terminal_ends_its_line_as_without_progress(big):
    """sha256sum may be done within the second; whatever it showed is gone."""
    box, exe = big
    status, text = run_tty_in(box, argv(exe, "xterm", "--verify"))
    assert status == 0, text
    rest, percents = step_line(text, VERIFY)
    assert percents == sorted(set(percents))
    assert rendered(VERIFY + rest) == VERIFY + "succeeded"
    assert without_progress(text, VERIFY) == banner() + VERIFY + succeeded()


def test_the_privileged_runs_own_unpacking_shows_its_progress_alone(big, test_installer):
    """Escalated through sudo, root unpacks the archive again, without a step
    line of its own: its percentage stands alone on the line and is gone
    before the routine is called."""
    box, _ = big
    exe = box.provide(test_installer("big"))
    box.add_user("ann", "secret", sudo=True)
    child = box.spawn([exe, "--batch", "--sudo"], user="ann", timeout=300,
                      env={"TERM": "xterm", "QEL_NO_COLOR": "1", "LANG": "C"})
    seen = io.StringIO()
    child.logfile_read = seen
    child.expect_exact("password for ann")
    child.sendline("secret")
    child.expect(pexpect.EOF)
    child.close()
    text = tty_text(seen.getvalue())
    assert child.exitstatus == 0, text
    privileged = text[text.index("password for ann"):]
    batch = "Performing an unattended batch installation\n"
    start = privileged.index(batch) + len(batch)
    line = privileged[start:privileged.index("\n", start)]
    percents = [int(p) for p in re.findall(r"(\d+)%", line)]
    assert percents and percents == sorted(set(percents)), repr(line)
    assert "%" not in rendered(line), repr(line)
    assert rendered(line).endswith("=== Calling installation routine ==="), repr(line)
