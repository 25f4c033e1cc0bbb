"""Servers and a controller for the rollout test, all on this machine.

Each server is an sshd from Debian's openssh-server on a loopback address of
its own, in a private mount namespace made by testsupport/sandbox-run (its own
/etc, /opt, /tmp, /var/backups, /root, /home and /run) inside a PID namespace
of its own: when its sshd, the namespace's first process, is killed, the
kernel ends every process that ran in it (sessions, sudo, the installer). The
controller, ansible-playbook, runs the same way for each playbook run, so that
neither ansible nor ssh writes below the host's /root, and the ssh
connections it keeps open end with it.
"""

import ctypes
import os
import pathlib
import re
import signal
import socket
import subprocess
import textwrap
import time

import pytest
import yaml

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]
BUILD_DIR = pathlib.Path(os.environ.get("QEL_BUILD_DIR", SOURCE_DIR / "build"))
SANDBOX_RUN = SOURCE_DIR / "testsupport" / "sandbox-run"
SSHD_HOST = SOURCE_DIR / "tests" / "rollout" / "sshd-host"
ANSIBLE_DIR = SOURCE_DIR / "deploy" / "ansible"
SKIP_STATUS = 77

PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def _die_with_parent():
    # Should the test itself be killed, unshare goes too, and with it
    # (--kill-child) the namespace's first process and all the others.
    _libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def isolated(argv):
    """argv run as the first process of a new PID namespace, in a sandbox."""
    return ["unshare", "--pid", "--fork", "--kill-child", "--mount-proc", "--",
            str(SANDBOX_RUN)] + list(argv)


def keep_env(*dirs):
    env = dict(os.environ)
    env["QEL_SANDBOX_KEEP"] = ":".join(str(d) for d in dirs)
    return env


def built(path):
    if not path.is_file():
        pytest.fail("%s is missing: build the project first" % path)
    return path


def mount_namespace(pid):
    return os.readlink("/proc/%d/ns/mnt" % pid)


def processes_in(namespace):
    """The processes whose mount namespace is `namespace`."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if mount_namespace(int(entry)) == namespace:
                    found.append(int(entry))
            except OSError:
                pass
    return found


class Server:
    """One server: sshd-host run isolated, until stop()."""

    def __init__(self, name, address, port, release, opt_size, keys, log):
        self.name, self.address, self.port = name, address, port
        self.release, self.opt_size = release, opt_size
        self.log = log
        argv = isolated([str(SSHD_HOST), address, str(port), str(keys), release]
                        + ([opt_size] if opt_size else []))
        with open(log, "w") as out:
            self._unshare = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out,
                                             stderr=subprocess.STDOUT,
                                             env=keep_env(keys), preexec_fn=_die_with_parent)
        self.pid = None
        self.namespace = None
        self._wait_until_listening()

    def _wait_until_listening(self):
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            status = self._unshare.poll()
            if status is not None:
                text = pathlib.Path(self.log).read_text()
                if status == SKIP_STATUS:
                    pytest.skip(text.strip())
                raise RuntimeError("server %s ended with %d:\n%s" % (self.name, status, text))
            if self.pid is None:
                # unshare's one child becomes, exec after exec, the sshd.
                path = "/proc/%d/task/%d/children" % (self._unshare.pid, self._unshare.pid)
                children = pathlib.Path(path).read_text().split()
                if children:
                    self.pid = int(children[0])
            if self.pid is not None and "ready" in pathlib.Path(self.log).read_text():
                try:
                    socket.create_connection((self.address, self.port), timeout=1).close()
                    self.namespace = mount_namespace(self.pid)
                    return
                except OSError:
                    pass
            time.sleep(0.1)
        self.stop()
        raise RuntimeError("server %s did not start listening:\n%s"
                           % (self.name, pathlib.Path(self.log).read_text()))

    def stop(self):
        """Kills the sshd; returns the processes of the server's namespace
        that are still there afterwards (none)."""
        if self._unshare.poll() is None and self.pid is not None:
            os.kill(self.pid, signal.SIGKILL)
        try:
            self._unshare.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self._unshare.kill()
            self._unshare.wait()
        if self.namespace is None:
            return []
        deadline = time.monotonic() + 5
        while processes_in(self.namespace) and time.monotonic() < deadline:
            time.sleep(0.1)
        return processes_in(self.namespace)

    def run(self, argv, check=True):
        """Runs argv as root in the server's file system view."""
        result = subprocess.run(["nsenter", "--mount", "--target", str(self.pid), "--"]
                                + list(argv), capture_output=True, text=True, timeout=60)
        if check and result.returncode != 0:
            raise AssertionError("%s on %s exited with %d:\n%s%s" % (
                argv, self.name, result.returncode, result.stdout, result.stderr))
        return result

    def sh(self, script, check=True):
        return self.run(["sh", "-c", script], check=check)

    def read(self, path):
        return self.run(["cat", path]).stdout


RECAP = re.compile(r"^(\S+)\s+:\s+ok=(\d+)\s+changed=(\d+)\s+unreachable=(\d+)\s+"
                   r"failed=(\d+)\s+skipped=(\d+)\s+rescued=(\d+)\s+ignored=(\d+)", re.M)
COUNTS = ("ok", "changed", "unreachable", "failed", "skipped", "rescued", "ignored")


class Rollout:
    """The result of one ansible-playbook run."""

    def __init__(self, command, status, output, seconds):
        self.command, self.status, self.output, self.seconds = command, status, output, seconds
        self.recap = {m.group(1): dict(zip(COUNTS, map(int, m.groups()[1:])))
                      for m in RECAP.finditer(output)}
        self.recap_lines = [m.group(0) for m in RECAP.finditer(output)]

    def count(self, what):
        """{host: count} of one column of the recap."""
        return {host: counts[what] for host, counts in self.recap.items()}

    def hosts_with(self, what):
        return sorted(host for host, n in self.count(what).items() if n)

    def failure(self, host):
        """The message of ansible's report of a failure on host, its lines
        joined and whitespace folded; None when the host did not fail."""
        found = re.search(r"^fatal: \[%s\]: FAILED! => *\n((?:[ \t]+.*\n)+)" % re.escape(host),
                          self.output, re.M)
        if not found:
            return None
        msg = yaml.safe_load(textwrap.dedent(found.group(1)))["msg"]
        return " ".join(" ".join(msg if isinstance(msg, list) else [msg]).split())

    def __repr__(self):
        return "$ %s\n%s(status %d, %.0f s)" % (self.command, self.output, self.status,
                                               self.seconds)


class Controller:
    """Runs the playbooks of deploy/ansible against an inventory."""

    def __init__(self, inventory, keep):
        self.inventory = inventory
        self.keep = keep

    def play(self, playbook, *options, installer):
        args = ["ansible-playbook", "-i", str(self.inventory), "--forks", "4",
                "-e", "qel_installer=%s" % installer] + list(options) + [playbook]
        argv = isolated(["env", "HOME=/root", "ANSIBLE_CONFIG=%s" % (ANSIBLE_DIR / "ansible.cfg"),
                         "ANSIBLE_NOCOLOR=1", "ANSIBLE_FORCE_COLOR=0"] + args)
        start = time.monotonic()
        result = subprocess.run(argv, cwd=ANSIBLE_DIR, capture_output=True, text=True,
                                timeout=600, env=keep_env(*self.keep),
                                preexec_fn=_die_with_parent)
        rollout = Rollout("cd deploy/ansible && " + " ".join(args), result.returncode,
                          result.stdout + result.stderr, time.monotonic() - start)
        print(rollout)
        return rollout
