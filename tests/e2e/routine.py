"""The demo product's installation routine, run as the installer runs it: in
the unpacked tree beside qel.info, as root, inside the sandbox; and what the
tests look at in an installation: its files, its record, its daemon."""

import signal
import time

from sandbox import BIN_DIR, ROOT_PATH

UNPACKED = "/tmp/unpacked/qelinst"
ROOT = "/opt/qel/zop"
PACKAGE_INFO = """arch x86
build_label release+zop-200
build_nr rev17595
build_type opt-debug
lib_type static
os linux
product zop
version_nr 2.00
"""


def unpack(sandbox, build_dir):
    """The sandbox with the demo product unpacked as the installer leaves it."""
    stage = build_dir / "lyninst" / "zop-installer_payload.payload" / "stage" / "qelinst"
    sandbox.run(["mkdir", "-p", "/tmp/unpacked"])
    sandbox.run(["cp", "-R", str(stage), "/tmp/unpacked/"])
    sandbox.write_file(UNPACKED + "/qel.info", PACKAGE_INFO)
    return sandbox


def coreinstall(box, *args, **kwargs):
    return box.run(["./coreinstall"] + list(args), cwd=UNPACKED, check=False, **kwargs)


def spawn(box, *args, env=None):
    return box.spawn(["./coreinstall"] + list(args), cwd=UNPACKED, env=env)


def productcfg(box, *args):
    return box.run([UNPACKED + "/sbin/qel-productcfg"] + list(args), check=False)


def backups(box):
    return box.glob("/var/backups/qel/*")


# The daemon ------------------------------------------------------------------

def daemon_of(box, root=ROOT):
    """The id of the qelzopd that runs root's program, as its pid file names it;
    None when none does. (Under an emulator the program is among the files
    the process maps, not its exe.)"""
    result = box.run(["sh", "-c", 'pid=$(cat "$1/run/qelzopd.pid" 2>/dev/null) && '
                      'grep -q " $(readlink -f "$1/sbin/qelzopd")$" "/proc/$pid/maps" '
                      '2>/dev/null && echo "$pid"', "sh", root], check=False)
    return int(result.stdout) if result.returncode == 0 else None


def start_daemon(box, root=ROOT):
    """Starts root's qelzopd detached, as an administrator would; its id."""
    box.run([root + "/sbin/qelzopd"])
    for _ in range(300):
        pid = daemon_of(box, root)
        if pid:
            return pid
        time.sleep(0.1)
    raise AssertionError("qelzopd of %s did not start" % root)


def ignored_signals(pid):
    """The signals that process pid ignores: a daemon started while its
    starter ignored the terminal's signals must not inherit that."""
    with open("/proc/%d/status" % pid) as f:
        mask = int([line.split()[1] for line in f if line.startswith("SigIgn:")][0], 16)
    return {s for s in (signal.SIGHUP, signal.SIGINT, signal.SIGTERM) if mask & (1 << (s - 1))}


def runs(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(") ")[-1][0] != "Z"
    except FileNotFoundError:
        return False


# What an installation is made of ----------------------------------------------

def snapshot(box, root=ROOT):
    """Every entry below root with its type, owner, group, mode and link
    target, the checksum of every file, and /etc/qel.info with its owner,
    mode and checksum. The daemon's pid file is listed, its content is not:
    a daemon started again has another id."""
    script = r'''
cd "$1" || exit 1
find . -printf '%y %u:%g %m %p -> %l\n' | LC_ALL=C sort
find . -type f ! -path ./run/qelzopd.pid -exec sha256sum {} + | LC_ALL=C sort -k 2
stat -c '%F %U:%G %a' /etc/qel.info && sha256sum /etc/qel.info
'''
    return box.run(["sh", "-c", script, "sh", root]).stdout


# Stand-ins that provoke a fault ----------------------------------------------

HOOK_DIR = BIN_DIR + "/hook"


class Hook:
    """A stand-in for a tool on PATH (env()) that acts once, on the first call
    whose arguments contain `match`: "fail" makes that call fail; "block"
    makes it wait, saying so by the file `reached`, until release(), and then
    do its work. Every other call is the real tool's."""

    ACTIONS = {
        "fail": 'echo "%(tool)s: failing as the test asks" >&2; exit 1',
        "block": ': > %(dir)s/reached; while [ ! -e %(dir)s/go ]; do sleep 0.05; done',
    }

    def __init__(self, box, tool, match, action):
        self.box = box
        values = {"tool": tool, "dir": HOOK_DIR}
        script = ('#!/bin/sh\n'
                  'case " $* " in\n'
                  '*"%s"*)\n'
                  '    if rm %s/armed 2>/dev/null; then\n'
                  '        %s\n'
                  '    fi ;;\n'
                  'esac\n'
                  'exec /bin/%s "$@"\n') % (match, HOOK_DIR, self.ACTIONS[action] % values, tool)
        box.write_file("%s/%s" % (HOOK_DIR, tool), script, mode=0o755)
        box.write_file(HOOK_DIR + "/armed", "")

    @staticmethod
    def env():
        return {"PATH": HOOK_DIR + ":" + ROOT_PATH}

    def wait_reached(self, timeout=60):
        for _ in range(int(timeout / 0.05)):
            if self.box.exists(HOOK_DIR + "/reached"):
                return
            time.sleep(0.05)
        raise AssertionError("the stand-in was not reached")

    def release(self):
        self.box.write_file(HOOK_DIR + "/go", "")
