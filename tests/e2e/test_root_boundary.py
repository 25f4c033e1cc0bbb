"""The root boundary: a user who may run the installer as root, through a
sudoers rule for the installer alone or through su and sudo, gets an
installation of the genuine product and nothing else. Each case is tried as
an attacker on the user's account would: nothing the user chose runs or is
read as a program by root, and the user's terminal is left as it was."""

import re

import pexpect
import pytest

from sandbox import BIN_DIR

USER = "ops"
USER_PW = "opspw"
ROOT_PW = "rootpw"
PASSWORDS = {"su": ROOT_PW, "sudo": USER_PW}
ROOT = "/opt/qel/zop"
NAME = "QEL Zonal Outpost Probe Server"
# A root-owned copy of the installer, the one the sudoers rule names.
SBIN = "/opt/sbin"
# What a planted routine leaves behind, should it ever run.
MARKER = "/tmp/planted-ran"
PLANTED = "#!/bin/sh\nid -u > %s\nexit 0\n" % MARKER


@pytest.fixture
def box(sandbox, installer, test_installer):
    """A supported Debian, the user ops, root's password, and root-owned
    copies of the demo installer and the reporting one in /opt/sbin."""
    sandbox.write_file("/etc/debian_version", "7.4.0\n")
    sandbox.run(["rm", "-f", "/etc/lsb-release"])
    sandbox.add_user(USER, USER_PW)
    sandbox.set_password("root", ROOT_PW)
    for path, name in ((installer, "zop-installer"), (test_installer("report"), "zop-report")):
        with open(path, "rb") as f:
            sandbox.write_file("%s/%s" % (SBIN, name), f.read(), mode=0o755)
    sandbox.run(["chmod", "755", SBIN])
    return sandbox


def rule_for(box, program):
    """The sudoers rule that lets the user run program as root, and nothing
    else; without SETENV."""
    box.allow_sudo(USER, "ALL=(root) %s/%s" % (SBIN, program))


def plant(box):
    """~/evil with a routine of the user's own; returns the directory."""
    evil = box.home(USER) + "/evil"
    box.run(["mkdir", "-p", evil], user=USER)
    box.write_file(evil + "/coreinstall", PLANTED, mode=0o755,
                   owner="%s:%s" % (USER, box.group_of(USER)))
    return evil


def spawn(box, args, cwd=None, env=None):
    environment = {"QEL_NO_COLOR": "1"}
    environment.update(env or {})
    return box.spawn(args, user=USER, cwd=cwd or box.home(USER), env=environment, timeout=60)


def sudo_password(child):
    child.expect(r"\[sudo\] password for %s: |password for %s@[^:\s]+: " % (USER, USER))
    child.sendline(USER_PW)


def finish(child):
    child.expect(pexpect.EOF)
    child.close()
    return child.before, child.exitstatus


def assert_genuine_installation(box, output):
    for path in ("sbin/qelzopd", "sbin/zop-sentinel", "etc/zop.conf", "doc/README"):
        assert box.exists("%s/%s" % (ROOT, path)), output
    assert_nothing_left(box, output)


def assert_nothing_left(box, output):
    assert not box.exists(MARKER), output
    for pattern in ("/tmp/qel_install.*", "/tmp/qeli18n.*", "/tmp/qel_root.*"):
        assert box.glob(pattern) == [], output


# The sudoers rule for the installer alone --------------------------------

def test_rule_installs_the_genuine_product(box):
    rule_for(box, "zop-installer")
    child = spawn(box, ["sudo", SBIN + "/zop-installer", "--batch"])
    sudo_password(child)
    output, status = finish(child)
    assert status == 0, output
    assert "not allowed" not in output
    assert_genuine_installation(box, output)


@pytest.mark.parametrize("through", ["rule", "root"])
def test_marker_from_a_directory_with_a_planted_routine_runs_the_genuine_one(box, through):
    """The privileged run started by hand, without an unprivileged run that
    started it: it unpacks its own copy and runs that routine."""
    evil = plant(box)
    if through == "rule":
        rule_for(box, "zop-report")
        child = spawn(box, ["sudo", SBIN + "/zop-report", "--", "--reinvoked"], cwd=evil)
        sudo_password(child)
    else:
        child = box.spawn([SBIN + "/zop-report", "-b", "--", "--reinvoked"], cwd=evil,
                          env={"QEL_NO_COLOR": "1"}, timeout=60)
    output, status = finish(child)
    assert status == 0, output
    assert "coreinstall: uid 0 gid 0" in output
    # Root's own unpacking, in a directory of root's.
    cwd = re.search(r"coreinstall: cwd (\S+)\r\n", output).group(1)
    assert re.fullmatch(r"/tmp/qel_root\.\w{6}/data/qelinst", cwd), cwd
    assert "coreinstall: qel.info product" in output
    assert_nothing_left(box, output)


@pytest.mark.parametrize("tool", ["sudo", "su"])
def test_escalation_works_with_the_rule_alone(box, tool):
    rule_for(box, "zop-installer")
    child = spawn(box, [SBIN + "/zop-installer", "--" + tool, "--batch"])
    if tool == "sudo":
        sudo_password(child)
    else:
        child.expect_exact("Password: ")
        child.sendline(ROOT_PW)
    output, status = finish(child)
    assert status == 0, output
    assert "not allowed to preserve the environment" not in output
    assert "Failed gaining root privileges" not in output
    assert_genuine_installation(box, output)


# The user's own tree and catalogues are never root's -----------------------

@pytest.mark.parametrize("tool", ["sudo", "su"])
def test_routine_replaced_in_the_users_tree_is_not_run(box, tool):
    box.allow_sudo(USER)
    child = spawn(box, [SBIN + "/zop-installer", "--" + tool, "--batch"])
    # The tree is unpacked and the privileged run is about to start.
    child.expect("Password: |password for %s@" % USER)
    trees = box.glob("/tmp/qel_install.*/qelinst/coreinstall")
    assert len(trees) == 1, trees
    box.write_file(trees[0], PLANTED, mode=0o755, owner="%s:%s" % (USER, box.group_of(USER)))
    child.sendline(PASSWORDS[tool])
    output, status = finish(child)
    assert status == 0, output
    assert_genuine_installation(box, output)


def test_truncated_user_catalogues_do_not_reach_the_root_run(box, i18n_dir, de):
    """The user's own copy of the catalogues, named by QEL_I18N_DIR (which su
    passes on), is truncated while the routine asks as root: the root run
    never mapped it, ends normally and removes its directory. (The user's
    own installer would still read them: that is the user's business.)"""
    catalogues = box.home(USER) + "/i18n"
    box.run(["cp", "-r", str(i18n_dir), catalogues])
    box.run(["chown", "-R", USER, catalogues])
    child = spawn(box, ["su", "-c", SBIN + "/zop-installer -- --reinvoked"],
                  env={"LANG": "de_DE.UTF-8", "QEL_I18N_DIR": catalogues})
    child.expect(r"Passwort: |Password: ")
    child.sendline(ROOT_PW)
    child.expect(r"\[%s\]: " % re.escape(ROOT))
    box.sh("for f in %s/*/LC_MESSAGES/*.mo; do : > $f; done" % catalogues)
    child.sendline("")
    child.expect(r"\(ja/j/nein/n\) ")
    child.sendline("j")
    # Its own words come from its own catalogues.
    child.expect_exact("=== %s ===" % de("Exited installation routine"))
    output, status = finish(child)
    assert (status, child.signalstatus) == (0, None), output
    assert_genuine_installation(box, output)


# The terminal as it was found ------------------------------------------------

def test_terminal_settings_survive_ctrl_c_at_the_su_prompt(box):
    shell = spawn(box, ["sh"], env={"PS1": "$ "})
    shell.expect_exact("$ ")

    def settings():
        """The lines of `stty -a`, told apart from the echo of the command."""
        shell.sendline("stty -a | sed 's/^/S: /'; echo END")
        shell.expect_exact("END\r\n$ ")
        return [line for line in shell.before.splitlines() if line.startswith("S: ")]

    before = settings()
    assert any(" echo " in line for line in before), before
    shell.sendline(SBIN + "/zop-installer --su")
    shell.expect_exact("Password: ")
    shell.sendintr()
    shell.expect_exact("The installation was aborted")
    shell.expect_exact("$ ")
    assert settings() == before
    shell.sendline("exit")
    shell.expect(pexpect.EOF)
    assert_nothing_left(box, "")
