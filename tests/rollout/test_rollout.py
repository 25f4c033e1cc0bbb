"""Installing on many servers: the playbooks of deploy/ansible, run with
Debian's ansible-playbook against four servers (see conftest.py), as an
administrator's rollout would: first an installation, then the same again,
an update in check mode, the update itself in batches of two, the unsupported
server installed all the same, and a restore.

The servers, in the inventory's order:
- debian7: Debian 7.4, supported;
- smallopt: Debian 6.0.10, supported, with a small file system on /opt that
  holds one installation but not two;
- centos6: CentOS 6.5, supported;
- debian12: Debian 12, newer than the installer supports.
Every account is "deploy", which logs in with a key made for the test and
becomes root through sudo with its password.
"""

import secrets
import socket
import subprocess

import pytest
import yaml

from conftest import BUILD_DIR, Controller, Server, built

ROOT = "/opt/qel/zop"
BACKUPS = "/var/backups/qel"
# Room for one installation of the demo product (about 2.7 MB) but not for a
# second one staged beside it.
OPT_SIZE = "4m"
SERVERS = [
    ("debian7", "127.0.0.2", "debian 7.4", None),
    ("smallopt", "127.0.0.3", "debian 6.0.10", OPT_SIZE),
    ("centos6", "127.0.0.4", "centos 6.5", None),
    ("debian12", "127.0.0.5", "debian 12.8", None),
]
SUPPORTED = ["centos6", "debian7", "smallopt"]
ALL = sorted(name for name, *_ in SERVERS)
# The temporary data in /tmp: the installer's and the role's directories.
TEMPORARY = (r"-mindepth 1 -maxdepth 1 \( -name 'qel_install.*' -o -name 'qel_root.*' "
             r"-o -name 'qel-rollout.*' \)")
TOO_NEW = ("You're using a version of Debian that is too new for this version of "
           "QEL Zonal Outpost Probe Server")


def bindable(address, port):
    with socket.socket() as s:
        try:
            s.bind((address, port))
            return True
        except OSError:
            return False


def free_port(addresses):
    """22 when no server listens on it, else a port free on every address."""
    if all(bindable(a, 22) for a in addresses):
        return 22
    for _ in range(100):
        with socket.socket() as s:
            s.bind((addresses[0], 0))
            port = s.getsockname()[1]
        if all(bindable(a, port) for a in addresses):
            return port
    raise RuntimeError("no port is free on %s" % ", ".join(addresses))


def keygen(path):
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "", "-f", str(path)],
                   check=True)
    return path.with_suffix(".pub").read_text()


class Fleet:
    def __init__(self, tmp):
        self.tmp = tmp
        self.servers = {}
        port = free_port([address for _, address, _, _ in SERVERS])
        controller_key = tmp / "deploy"
        deploy_pub = keygen(controller_key)
        password = secrets.token_hex(12)
        known_hosts = []
        hosts = {}
        try:
            for name, address, release, opt_size in SERVERS:
                keys = tmp / name
                keys.mkdir()
                # ssh names a host on another port than 22 "[address]:port".
                known = address if port == 22 else "[%s]:%d" % (address, port)
                known_hosts.append("%s %s" % (known, keygen(keys / "host_key")))
                (keys / "deploy.pub").write_text(deploy_pub)
                (keys / "deploy.password").write_text(password)
                self.servers[name] = Server(name, address, port, release, opt_size, keys,
                                            tmp / (name + ".log"))
                hosts[name] = {"ansible_host": address}
        except BaseException:
            self.stop()
            raise
        # The restore's other answers: centos6 keeps what was added to its
        # installation after the backup, smallopt keeps its /etc/qel.info.
        hosts["centos6"]["qel_restore_remove_root"] = False
        hosts["smallopt"]["qel_restore_shared_files"] = False
        (tmp / "known_hosts").write_text("".join(known_hosts))
        inventory = {"servers": {"hosts": hosts, "vars": {
            "ansible_port": port,
            "ansible_user": "deploy",
            "ansible_ssh_private_key_file": str(controller_key),
            "ansible_ssh_common_args": "-o UserKnownHostsFile=%s -o StrictHostKeyChecking=yes "
                                       "-o IdentitiesOnly=yes" % (tmp / "known_hosts"),
            "ansible_become_password": password,
            "ansible_python_interpreter": "/usr/bin/python3",
        }}}
        (tmp / "inventory.yml").write_text(yaml.safe_dump(inventory, sort_keys=False))
        self.controller = Controller(tmp / "inventory.yml", keep=[tmp, BUILD_DIR])

    def stop(self):
        left = {name: server.stop() for name, server in self.servers.items()}
        return {name: pids for name, pids in left.items() if pids}

    def __getitem__(self, name):
        return self.servers[name]

    def install(self, installer, *options):
        return self.controller.play("install.yml", *options, installer=installer)

    def restore(self, installer, *options):
        return self.controller.play("restore.yml", *options, installer=installer)

    def state(self, name):
        """What an installation, an update or a restore changes on a server:
        /opt, /var/backups and /etc/qel.info, and the temporary data of the
        installer and of the role in /tmp."""
        return self[name].sh(
            "f='%p %y %m %u:%g %s %T@\\n'; { find /opt /var/backups /etc/qel.info -printf \"$f\"; "
            "find /tmp " + TEMPORARY + " -printf \"$f\"; } 2>/dev/null | sort; "
            "cat /etc/qel.info 2>/dev/null; true").stdout

    def leftovers(self, name):
        return self[name].sh("find /tmp " + TEMPORARY).stdout

    def states(self):
        return {name: self.state(name) for name in self.servers}

    def version(self, name):
        """The version recorded on the server, by the product's own tool."""
        result = self[name].run([ROOT + "/sbin/qel-productcfg", "get", "zop", "version_nr"],
                                check=False)
        return result.stdout.strip() if result.returncode == 0 else None

    def versions(self):
        return {name: self.version(name) for name in self.servers}


@pytest.fixture(scope="module")
def installer():
    return built(BUILD_DIR / "zop-installer")


@pytest.fixture(scope="module")
def newer():
    """The demo product's installer of version 2.01."""
    return built(BUILD_DIR / "tests" / "installers" / "zop-installer-newer")


@pytest.fixture(scope="module")
def fleet(tmp_path_factory):
    fleet = Fleet(tmp_path_factory.mktemp("fleet"))
    yield fleet
    left = fleet.stop()
    assert not left, "processes outlived their server: %s" % left


# Each step of the rollout is one run of a playbook, shared by the tests that
# look at it; a step needs the ones before it.

@pytest.fixture(scope="module")
def first(fleet, installer):
    return fleet.install(installer)


@pytest.fixture(scope="module")
def repeat(fleet, installer, first):
    before = fleet.states()
    return fleet.install(installer), before, fleet.states()


@pytest.fixture(scope="module")
def update_checked(fleet, newer, repeat):
    before = fleet.states()
    return fleet.install(newer, "--check"), before, fleet.states()


@pytest.fixture(scope="module")
def update(fleet, newer, update_checked):
    # What the administrator made of the installations since: the restore
    # either removes it with the product's directory or leaves it.
    for name in SUPPORTED:
        fleet[name].sh("echo notes >%s/doc/added-later" % ROOT)
    before = fleet.states()
    return (fleet.install(newer, "-e", "qel_serial=2", "-e", "qel_max_fail_percentage=50"),
            before, fleet.states())


@pytest.fixture(scope="module")
def accepted(fleet, newer, update):
    """The administrator installs on debian12 all the same."""
    return fleet.install(newer, "-e", "qel_allow_unsupported=true", "--limit", "debian12")


@pytest.fixture(scope="module")
def restore(fleet, installer, accepted):
    for name in SUPPORTED:
        fleet[name].sh("echo notes >%s/doc/added-after-update" % ROOT)
    shared = {name: fleet[name].read("/etc/qel.info") for name in SUPPORTED}
    return fleet.restore(installer), shared


# What the role checks the copies against --------------------------------------

@pytest.mark.parametrize("name", ["zop-installer", "tests/installers/zop-installer-newer"])
def test_the_build_writes_a_checksum_file_beside_the_installer(name):
    path = built(BUILD_DIR / name)
    result = subprocess.run(["sha256sum", "--check", "--strict", path.name + ".sha256"],
                            cwd=path.parent, capture_output=True, text=True)
    assert (result.returncode, result.stdout) == (0, "%s: OK\n" % path.name)


# The first rollout -----------------------------------------------------------

def test_first_rollout_installs_on_every_supported_server(fleet, first):
    assert first.count("changed") == {"centos6": 1, "debian7": 1, "smallopt": 1,
                                      "debian12": 0}, first
    assert fleet.versions() == {"centos6": "2.00", "debian7": "2.00", "smallopt": "2.00",
                                "debian12": None}
    for name in SUPPORTED:
        assert fleet[name].run(["test", "-x", ROOT + "/sbin/qelzopd"]).returncode == 0
        assert fleet[name].sh("stat -c %G " + ROOT).stdout == "qel\n"
        assert not fleet.leftovers(name)


def test_first_rollout_fails_the_unsupported_server_with_the_installers_warning(fleet, first):
    assert first.status != 0
    assert first.hosts_with("failed") == ["debian12"]
    failure = first.failure("debian12")
    assert "zop-installer does not support this system" in failure
    assert TOO_NEW in failure
    # Nothing was installed there, and nothing left behind.
    assert not fleet["debian12"].sh("find /opt /var/backups -mindepth 1; ls /etc/qel.info",
                                    check=False).stdout
    assert not fleet.leftovers("debian12")


# A repeat and check mode -----------------------------------------------------

def test_repeat_rollout_changes_nothing(repeat):
    rollout, before, after = repeat
    assert rollout.count("changed") == dict.fromkeys(ALL, 0), rollout
    # The installer neither ran nor was copied where its version is recorded.
    assert after == before
    assert rollout.hosts_with("failed") == ["debian12"]
    assert TOO_NEW in rollout.failure("debian12")


def test_check_mode_reports_the_update_and_changes_nothing(update_checked):
    rollout, before, after = update_checked
    assert rollout.hosts_with("changed") == SUPPORTED, rollout
    assert rollout.hosts_with("failed") == ["debian12"]
    assert after == before


def test_a_wrong_checksum_fails_the_first_batch_and_stops_the_rollout(fleet, newer, repeat,
                                                                     tmp_path):
    wrong = tmp_path / "wrong.sha256"
    wrong.write_text("0" * 64 + "  zop-installer-newer\n")
    before = fleet.states()
    rollout = fleet.install(newer, "-e", "qel_installer_sha256=%s" % wrong,
                            "-e", "qel_serial=2", "-e", "qel_max_fail_percentage=0")
    assert rollout.status != 0
    # No failure is allowed: the second batch, centos6 and debian12, never starts.
    assert rollout.recap.keys() == {"debian7", "smallopt"}, rollout
    assert rollout.hosts_with("failed") == ["debian7", "smallopt"]
    assert rollout.count("changed") == {"debian7": 0, "smallopt": 0}
    assert "but %s says %s" % (wrong, "0" * 64) in rollout.failure("debian7")
    assert fleet.states() == before


# The update ------------------------------------------------------------------

def test_update_installs_the_newer_version_with_a_backup(fleet, update):
    rollout, before, after = update
    assert rollout.count("changed")["debian7"] == 1
    assert rollout.count("changed")["centos6"] == 1
    for name in ("debian7", "centos6"):
        assert fleet.version(name) == "2.01"
        backups = fleet[name].sh("ls %s" % BACKUPS).stdout.split()
        assert len(backups) == 1 and backups[0].startswith("zop-2.00-"), backups
        members = fleet[name].run(["tar", "tf", "%s/%s" % (BACKUPS, backups[0])]).stdout
        assert "opt/qel/zop/doc/added-later" in members.split("\n")
        assert "etc/qel.info" in members.split("\n")


def test_update_goes_on_in_batches_past_the_failed_servers(update):
    rollout, _, _ = update
    # Batches of two: debian7 and smallopt, then centos6 and debian12; a
    # failure of one in a batch is within 50 %, and the rollout goes on.
    assert rollout.output.count("PLAY [Install QEL Zonal Outpost Probe Server]") == 2
    assert rollout.status != 0
    assert "debian12" in rollout.hosts_with("failed"), rollout
    assert TOO_NEW in rollout.failure("debian12")
    assert {"centos6", "debian7"} <= set(rollout.hosts_with("changed"))


def test_the_full_server_fails_alone_and_keeps_its_installation(fleet, update):
    rollout, before, after = update
    assert rollout.hosts_with("failed") == ["debian12", "smallopt"], rollout
    failure = rollout.failure("smallopt")
    assert "zop-installer exited with status 2; its last lines:" in failure
    assert "No space left on device" in failure
    assert fleet.version("smallopt") == "2.00"
    # The installation is as it was, every file and its entry in /etc/qel.info.
    def installation(state):
        return [line for line in state.split("\n")
                if line.startswith(ROOT) or not line.startswith("/")]

    assert installation(after["smallopt"]) == installation(before["smallopt"])


def test_an_unsupported_server_is_installed_when_allowed(fleet, accepted):
    assert accepted.status == 0, accepted
    assert accepted.count("changed") == {"debian12": 1}
    assert fleet.version("debian12") == "2.01"
    assert not fleet.leftovers("debian12")


# The restore -----------------------------------------------------------------

def test_restore_puts_the_backup_back(fleet, restore):
    rollout, _ = restore
    assert rollout.count("changed") == {"debian7": 1, "smallopt": 1, "centos6": 1,
                                        "debian12": 0}, rollout
    for name in ("debian7", "centos6"):
        assert fleet.version(name) == "2.00"
        assert fleet[name].read(ROOT + "/doc/added-later") == "notes\n"


def test_restore_answers_its_questions_from_the_variables(fleet, restore):
    rollout, shared = restore

    def exists(name, path):
        return fleet[name].run(["test", "-e", path], check=False).returncode == 0

    # The product's directory is removed before the backup goes back on
    # debian7 (the default), not on centos6 (qel_restore_remove_root false).
    assert not exists("debian7", ROOT + "/doc/added-after-update")
    assert exists("centos6", ROOT + "/doc/added-after-update")
    # /etc/qel.info is the backup's (the default), but smallopt kept its own
    # (qel_restore_shared_files false) and still had its directory removed.
    for name in ("debian7", "centos6"):
        assert fleet[name].read("/etc/qel.info") != shared[name]
    assert fleet["smallopt"].read("/etc/qel.info") == shared["smallopt"]
    assert not exists("smallopt", ROOT + "/doc/added-after-update")


def test_restore_fails_where_there_is_no_backup(fleet, restore):
    rollout, _ = restore
    assert rollout.status != 0
    assert rollout.hosts_with("failed") == ["debian12"]
    assert "There is no backup of the product in /var/backups/qel." in \
        rollout.failure("debian12")
