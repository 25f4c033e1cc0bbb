"""Updates that never leave a server half-installed. The routine copies the
new files beside the installation, stops the installation's daemon, switches
the trees by renaming, starts the daemon again from the new files, and only
then removes the old ones. A failure or a quit request at any stage leaves
the previous installation as it was (files, owners, modes, /etc/qel.info),
its daemon running again; a first installation that fails leaves nothing."""

import os
import re
import signal
import subprocess

import pytest

from routine import (HOOK_DIR, ROOT, UNPACKED, Hook, backups, coreinstall, daemon_of,
                     ignored_signals, productcfg, runs, snapshot, start_daemon, unpack)
from steps import SYSTEM_PATH, clean_env, supported_box

ENGLISH = {"LANG": "C.UTF-8", "LC_ALL": "", "LANGUAGE": ""}
GERMAN = {"LANG": "de_DE.UTF-8", "LC_ALL": "", "LANGUAGE": ""}
NAME = "QEL Zonal Outpost Probe Server"
MOVED = "/opt/moved/zop"


@pytest.fixture
def box(sandbox, build_dir):
    return unpack(sandbox, build_dir)


def install(box):
    """An installation with the administrator's own configuration and its
    daemon running; returns the daemon's id."""
    result = coreinstall(box, "--batch")
    assert result.returncode == 0, result.stdout + result.stderr
    box.write_file(ROOT + "/etc/zop.conf", "probe_interval = 5\n")
    box.write_file(ROOT + "/etc/site.conf", "zone = north\n")
    return start_daemon(box)


@pytest.fixture
def installed(box):
    return install(box)


def leftovers(box):
    """Directories that the routine makes beside a root for the new files."""
    return box.glob("/opt/*/*.update.*") + box.glob("/opt/*.update.*")


def update(box, args, hook=None, sig=None):
    """Runs the routine with the stand-in of hook on PATH; with sig, sends
    that signal to the routine while the stand-in holds it, then lets the
    stand-in go on. Returns (status, stdout, stderr)."""
    process = subprocess.Popen(box.command(["./coreinstall"] + args, cwd=UNPACKED,
                                           env=Hook.env() if hook else None),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if sig:
        hook.wait_reached()
        os.kill(process.pid, sig)
        hook.release()
    out, err = process.communicate(timeout=120)
    return process.returncode, out, err


# The update that works -------------------------------------------------------

STEPS = {
    "en": ["Installing QEL Zonal Outpost Probe Server 2.00",
           "Found version 2.00 in /opt/qel/zop",
           "Backup of the existing installation: {backup}",
           "Copying the new files into /opt/qel/zop.update.XXXXXX/new",
           "Kept your /opt/qel/zop/etc/zop.conf; the new default is /opt/qel/zop/etc/zop.conf.new",
           "Stopping qelzopd (process {old})",
           "Switching /opt/qel/zop over to the new files",
           "Starting qelzopd from /opt/qel/zop",
           "qelzopd runs as process {new}",
           "Removing the previous files",
           ""],
    "de": ["Installiere QEL Zonal Outpost Probe Server 2.00",
           "Version 2.00 in /opt/qel/zop gefunden",
           "Sicherung der vorhandenen Installation: {backup}",
           "Kopiere die neuen Dateien nach /opt/qel/zop.update.XXXXXX/new",
           "Ihre /opt/qel/zop/etc/zop.conf wurde behalten; die neue Vorgabe ist "
           "/opt/qel/zop/etc/zop.conf.new",
           "Halte qelzopd an (Prozess {old})",
           "Stelle /opt/qel/zop auf die neuen Dateien um",
           "Starte qelzopd aus /opt/qel/zop",
           "qelzopd läuft als Prozess {new}",
           "Entferne die vorigen Dateien",
           ""],
}


@pytest.mark.parametrize("language, env", [("en", ENGLISH), ("de", GERMAN)])
def test_update_runs_the_daemon_from_the_new_files(box, installed, language, env):
    result = coreinstall(box, "--batch", env=env)
    assert result.returncode == 0, result.stdout + result.stderr
    assert result.stderr == ""
    daemon = daemon_of(box)
    assert daemon is not None and daemon != installed
    assert ignored_signals(daemon) == set()
    assert not runs(installed)
    [backup] = backups(box)
    shown = re.sub(r"zop\.update\.\w{6}", "zop.update.XXXXXX", result.stdout).split("\n")
    assert shown[:len(STEPS[language])] == [
        line.format(backup=backup, old=installed, new=daemon) for line in STEPS[language]]
    assert leftovers(box) == []
    assert box.run([ROOT + "/bin/zop-status"], env=ENGLISH).stdout.endswith("Daemon: running\n")
    # The administrator's configuration came along, the new default beside it.
    assert box.read_file(ROOT + "/etc/zop.conf") == "probe_interval = 5\n"
    assert box.read_file(ROOT + "/etc/site.conf") == "zone = north\n"
    assert "probe_interval = 60" in box.read_file(ROOT + "/etc/zop.conf.new")
    # What was replaced is in the backup.
    listing = box.run(["tar", "tf", backup]).stdout.split()
    assert "opt/qel/zop/run/qelzopd.pid" in listing and "etc/qel.info" in listing


def test_update_without_a_running_daemon_starts_none(box):
    assert coreinstall(box, "--batch").returncode == 0
    result = coreinstall(box, "--batch")
    assert result.returncode == 0, result.stdout + result.stderr
    assert "qelzopd" not in result.stdout.split("\n\n")[0]
    assert daemon_of(box) is None


def test_move_to_another_directory(box, installed):
    result = coreinstall(box, "--batch", "--dir", MOVED)
    assert result.returncode == 0, result.stdout + result.stderr
    assert ("The installation moves from /opt/qel/zop to /opt/moved/zop; once the new one "
            "works, /opt/qel/zop is removed.\n") in result.stdout
    assert "Putting the new files in place as /opt/moved/zop\n" in result.stdout
    assert "Removing the previous installation in /opt/qel/zop\n" in result.stdout
    assert not box.exists(ROOT)
    assert productcfg(box, "get", "zop", "root").stdout == MOVED + "\n"
    assert box.read_file(MOVED + "/etc/site.conf") == "zone = north\n"
    assert daemon_of(box, MOVED) is not None
    assert not runs(installed)
    [backup] = backups(box)
    assert "opt/qel/zop/sbin/zop-sentinel" in box.run(["tar", "tf", backup]).stdout.split()
    assert leftovers(box) == []


# Updates that fail -----------------------------------------------------------

# The stand-ins that make a stage fail or hold it: the copy of sbin while
# the new files are staged, the renaming of the new files to the root.
STAGING = ("cp", " sbin ")
SWITCHING = ("mv", "/new %s " % ROOT)
SWITCHING_MOVE = ("mv", "/new %s " % MOVED)

FAULTS = [
    pytest.param(STAGING, "fail", None, [], 2, id="copy-fails"),
    pytest.param(STAGING, "block", signal.SIGTERM, [], 3, id="sigterm-while-staging"),
    pytest.param(STAGING, "block", signal.SIGHUP, [], 3, id="sighup-while-staging"),
    pytest.param(SWITCHING, "fail", None, [], 2, id="switch-fails"),
    pytest.param(SWITCHING, "block", signal.SIGTERM, [], 3, id="sigterm-while-switching"),
    pytest.param(SWITCHING, "block", signal.SIGHUP, [], 3, id="sighup-while-switching"),
    pytest.param(SWITCHING_MOVE, "block", signal.SIGTERM, ["--dir", MOVED], 3,
                 id="sigterm-while-moving"),
]


def assert_put_back(box, before, daemon, out, stopped):
    """The installation as it was, its daemon running (the same process when
    it was never stopped), and the backup named."""
    assert snapshot(box) == before
    running = daemon_of(box)
    assert running is not None
    assert ignored_signals(running) == set()
    assert (running != daemon) == stopped
    assert runs(daemon) != stopped
    [backup] = backups(box)
    assert out.endswith("\nThe previous installation in /opt/qel/zop is unchanged.\n"
                        "The previous installation is saved in %s\n"
                        "To put it back:       zop-installer --restore %s\n" % (backup, backup))
    assert leftovers(box) == []


@pytest.mark.parametrize("stage, action, sig, args, status", FAULTS)
def test_failed_update_leaves_the_installation_as_it_was(box, installed, stage, action, sig,
                                                         args, status):
    before = snapshot(box)
    code, out, err = update(box, ["--batch"] + args, Hook(box, *stage, action), sig)
    assert code == status, out + err
    assert_put_back(box, before, installed, out, stopped=stage is not STAGING)
    assert not box.exists(MOVED)


def test_full_file_system_while_staging(box, build_dir):
    # Room for one installation and a half: the second copy does not fit.
    stage = build_dir / "lyninst" / "zop-installer_payload.payload" / "stage" / "qelinst"
    size = sum(f.stat().st_size for f in stage.rglob("*") if f.is_file())
    box.run(["mkdir", "-p", "/opt/qel"])
    box.run(["mount", "-t", "tmpfs", "-o", "size=%dk" % (size * 3 // 2 // 1024), "tmpfs",
             "/opt/qel"])
    daemon = install(box)
    before = snapshot(box)
    code, out, err = update(box, ["--batch"])
    assert code == 2, out + err
    assert "No space left on device" in err
    assert_put_back(box, before, daemon, out, stopped=False)


FIRST_FAULTS = [
    pytest.param(STAGING, "fail", None, 2, id="copy-fails"),
    pytest.param(STAGING, "block", signal.SIGTERM, 3, id="sigterm-while-staging"),
    pytest.param(SWITCHING, "fail", None, 2, id="switch-fails"),
    pytest.param(SWITCHING, "block", signal.SIGHUP, 3, id="sighup-while-switching"),
]


@pytest.mark.parametrize("stage, action, sig, status", FIRST_FAULTS)
def test_failed_first_installation_leaves_nothing(box, stage, action, sig, status):
    code, out, err = update(box, ["--batch"], Hook(box, *stage, action), sig)
    assert code == status, out + err
    assert out.endswith("\nNothing was installed.\n")
    # Not the directories made for it, nor its record, nor the group it made.
    assert not box.exists("/opt/qel")
    assert not box.exists("/etc/qel.info")
    assert box.run(["getent", "group", "qel"], check=False).returncode == 2
    assert backups(box) == []


def test_ctrl_c_in_the_routine_is_reported_as_an_abort(box, installed, installer):
    supported_box(box, installer)
    before = snapshot(box)
    hook = Hook(box, *STAGING, "block")
    child = box.spawn(clean_env(HOOK_DIR + ":" + SYSTEM_PATH, LANG="C", QEL_NO_COLOR="1")
                      + [box.exe, "--batch"], timeout=120)
    hook.wait_reached()
    child.sendintr()
    rest = child.read().replace("\r\n", "\n")
    child.close()
    assert child.exitstatus == 3, rest
    assert "\nInstallation of %s aborted.\n" % NAME in rest
    assert "\n=== The installation was aborted ===\n" in rest
    assert "crashed" not in rest and "support" not in rest
    assert_put_back(box, before, installed, rest.split("\n\n=== The installation")[0] + "\n",
                    stopped=False)
