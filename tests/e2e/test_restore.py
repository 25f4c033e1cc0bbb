"""--restore: an earlier installation put back from the backup that an update
made, with the questions about the shared files and the product root."""

import io
import tarfile

import pytest

from steps import at_exit, banner, clean_env, fits_the_wrapping, run_tty, supported_box

YES_NO = "(yes/y/no/n): "
ROOT = "/opt/qel/zop"
FIRST = "Do you really want to restore QEL Zonal Outpost Probe Server from the backup archive"
SHARED = "Do you want to overwrite these files with the versions from the backup archive?"
REMOVE = "Do you want to delete this directory before restoring the backup files?"


def flat(text):
    return " ".join(text.split())


@pytest.fixture
def box(sandbox, installer):
    return supported_box(sandbox, installer)


def installer_run(box, argv):
    return box.run(clean_env(LANG="C") + [box.exe] + argv, check=False)


@pytest.fixture
def updated(box):
    """An installation, an update of it with its backup, and changes made after
    the update; returns the path of the backup."""
    assert installer_run(box, ["--batch"]).returncode == 0
    box.write_file(ROOT + "/etc/zop.conf", "setting = before\n")
    box.write_file(ROOT + "/doc/notes", "written before the update\n")
    update = installer_run(box, ["--batch"])
    assert update.returncode == 0, update.stdout + update.stderr
    backups = box.glob("/var/backups/qel/zop-*.tar")
    assert len(backups) == 1 and "Backup of the existing installation: " + backups[0] \
        in update.stdout
    # The update replaced the tree: only etc/ came along. What happened
    # since: a changed setting, a new file, another product.
    assert not box.exists(ROOT + "/doc/notes")
    box.write_file(ROOT + "/etc/zop.conf", "setting = after\n")
    box.write_file(ROOT + "/added-later", "x\n")
    box.sh("printf 'wyv = { root = \"/opt/qel/wyv\"; };\\n' >> /etc/qel.info")
    box.shared_after = box.read_file("/etc/qel.info")
    return backups[0]


def restore(box, archive, answers, cwd="/"):
    argv = box.command(clean_env(LANG="C") + [box.exe, "--restore", archive], cwd=cwd)
    return run_tty(argv, [(YES_NO, a) for a in answers])


def snapshot(box):
    return box.sh("find /opt /etc/qel.info -printf '%p %s %T@\\n' 2>/dev/null | sort; "
                  "cat /etc/qel.info 2>/dev/null; true").stdout


@pytest.mark.parametrize("overwrite", [True, False], ids=["overwrite", "keep-shared"])
@pytest.mark.parametrize("remove", [True, False], ids=["remove-root", "keep-root"])
def test_restore_puts_back_the_earlier_files(box, updated, overwrite, remove):
    status, out = restore(box, updated, ["y", "yes" if overwrite else "no",
                                         "y" if remove else "n"])
    assert status == 0, out
    assert box.read_file(ROOT + "/etc/zop.conf") == "setting = before\n"
    assert box.read_file(ROOT + "/doc/notes") == "written before the update\n"
    assert box.exists(ROOT + "/added-later") is not remove
    shared = box.read_file("/etc/qel.info")
    assert ("wyv" not in shared) if overwrite else (shared == box.shared_after)

    flat_out = flat(out)
    assert flat("%s in '%s'?" % (FIRST, updated)) in flat_out
    assert flat("The following files are shared between QEL products and contain "
                "installation information and license data.") in flat_out
    assert "- '/etc/qel.info'\n" in out
    assert flat("The root directory of QEL Zonal Outpost Probe Server is already existing "
                "in") in flat_out
    assert "\n\n\t%s\n\n" % ROOT in out
    assert ("Removing %s... " % ROOT in out) is remove
    assert out.endswith("Restoring backup... \x1b[2m\x1b[32msucceeded\n\x1b[0m" + at_exit())
    assert all(fits_the_wrapping(line) for line in out.replace("\x1b[0m", "").split("\n")
               if not line.startswith("\x1b"))


def test_relative_archive_path_is_taken_below_the_root(box, updated):
    status, out = restore(box, updated.lstrip("/"), ["y", "n", "n"], cwd="/opt/t")
    assert status == 0, out
    assert box.read_file(ROOT + "/etc/zop.conf") == "setting = before\n"


@pytest.mark.parametrize("answer", ["n", None], ids=["no", "end of input"])
def test_declining_touches_nothing(box, updated, answer):
    before = snapshot(box)
    if answer:
        status, out = restore(box, updated, [answer])
    else:
        result = box.run(clean_env(LANG="C") + [box.exe, "--restore", updated], check=False,
                         input="")
        status, out = result.returncode, result.stdout
    assert status == 3
    assert flat(FIRST) in flat(out)
    assert SHARED not in out and "Restoring" not in out
    assert snapshot(box) == before


def pipe_restore(box, archive):
    result = box.run(clean_env(LANG="C") + [box.exe, "--restore", archive], check=False,
                     input="y\ny\ny\n")
    return result.returncode, result.stdout, result.stderr


def test_missing_archive(box):
    status, out, err = pipe_restore(box, "/var/backups/qel/none.tar")
    assert status == 2
    assert out.startswith(banner() + "\n") and out.endswith(".\n")
    assert flat(out[len(banner()):]) == flat(
        "The backup archive file /var/backups/qel/none.tar is not existing. Cannot continue.")
    assert err == ""


@pytest.mark.parametrize("files, members", [
    (["srv/other/bin/tool"], None),
    # A sentinel right below "/" names no product root: nothing may be removed.
    (["sbin/zop-sentinel", "etc/qel.info"], None),
    (["sbin/zop-sentinel", "etc/zop.conf"], ["./sbin/zop-sentinel", "./etc/zop.conf"]),
    # Made inside the product root: its members are "./sbin/zop-sentinel" and
    # so on, whose root is "/." unless the names are normalised.
    (["sbin/zop-sentinel", "etc/zop.conf"], ["."]),
], ids=["other product", "sentinel below root", "dot-slash below root",
        "made in the product root"])
def test_archive_that_is_no_backup_of_the_product(box, files, members):
    for member in files:
        box.write_file("/opt/t/tree/" + member, "content\n")
    box.run(["tar", "-C", "/opt/t/tree", "-cf", "/opt/t/other.tar"] + (members or files))
    before = snapshot(box)
    status, out, err = pipe_restore(box, "/opt/t/other.tar")
    assert status == 2
    assert out.startswith(banner() + "\n")
    assert flat(out[len(banner()):]) == flat(
        "The given backup archive file doesn't seem to be a valid backup of QEL Zonal "
        "Outpost Probe Server ('zop-sentinel' was not found in the archive).")
    assert snapshot(box) == before
    assert box.exists("/bin/sh")


def test_archive_that_cannot_be_listed(box):
    box.write_file("/opt/t/garbage.tar", "this is no tar archive\n" * 50)
    status, out, err = pipe_restore(box, "/opt/t/garbage.tar")
    assert status == 2
    assert flat(out[len(banner()):]) == flat(
        "Error trying to access backup archive file contents of /opt/t/garbage.tar. Probably "
        "this is not a valid QEL backup archive.")
    assert "tar" in err  # tar's own complaint reaches the user


STRAY = ("The backup archive file /opt/t/crafted.tar holds files that a backup of QEL Zonal "
         "Outpost Probe Server never holds: they lie outside '%s' and are not the shared file "
         "/etc/qel.info. Nothing was restored. The first of them:")


@pytest.mark.parametrize("members, root, named", [
    (["opt/qel/zop/sbin/zop-sentinel", "etc/cron.d/x", "etc/qel.info", "etc/ssh/sshd_config"],
     ROOT, ["/etc/cron.d/x", "/etc/ssh/sshd_config"]),
    (["opt/qel/zop/sbin/zop-sentinel", "etc/ld.so.preload", "./etc/qel.info"], ROOT,
     ["/etc/ld.so.preload"]),
    # A sentinel placed in /etc makes nothing there the product's.
    (["etc/cron.d/sbin/zop-sentinel", "etc/cron.d/x"], "/etc/cron.d",
     ["/etc/cron.d/sbin/zop-sentinel", "/etc/cron.d/x"]),
    # Only the first five are named, each by the path it would land on.
    (["./opt/qel/zop/sbin/zop-sentinel", "root/.profile", "usr/local/bin/a", "./usr/local/bin/b",
      "opt/qel/zopper/c", "srv/d", "srv/e", "srv/f"], ROOT,
     ["/root/.profile", "/usr/local/bin/a", "/usr/local/bin/b", "/opt/qel/zopper/c", "/srv/d"]),
], ids=["cron and ssh", "ld.so.preload", "sentinel in etc", "first five"])
def test_archive_with_files_outside_the_product_is_refused(box, members, root, named):
    for member in members:
        box.write_file("/opt/t/tree/" + member, "content\n")
    box.run(["tar", "-C", "/opt/t/tree", "-cf", "/opt/t/crafted.tar"] + members)
    targets = ["/" + member for member in members]
    before = box.sh("cat %s 2>&1; true" % " ".join(targets)).stdout
    status, out, err = pipe_restore(box, "/opt/t/crafted.tar")
    assert status == 2, out + err
    assert out.startswith(banner() + "\n")
    listed = "".join("- '%s'\n" % member for member in named)
    assert out.endswith(":\n" + listed)
    assert flat(out[len(banner()):-len(listed)]) == flat(STRAY % root)
    assert "Do you really want" not in out and "Restoring" not in out
    # Nothing was extracted.
    assert box.sh("cat %s 2>&1; true" % " ".join(targets)).stdout == before
    assert "content" not in before


# Archives made member by member, so that they can hold what the tools of a
# careful administrator never put into one.
SENTINEL = "opt/qel/zop/sbin/zop-sentinel"
BACKUPS = "/var/backups/qel"


def entry(name, kind=tarfile.REGTYPE, target="", mode=0o644, data=b"content\n"):
    info = tarfile.TarInfo(name)
    info.type, info.linkname, info.mode = kind, target, mode
    info.uname = info.gname = "root"
    if kind == tarfile.CHRTYPE:
        info.devmajor, info.devminor = 1, 3
    if kind != tarfile.REGTYPE:
        data = None
    info.size = len(data) if data else 0
    return info, data


def tar_of(*entries):
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.GNU_FORMAT) as tar:
        for info, data in entries:
            tar.addfile(info, io.BytesIO(data) if data else None)
    return buffer.getvalue()


def place(box, path, data, owner="root:root", mode=0o600):
    box.run(["mkdir", "-p", "-m", "0700", BACKUPS])
    box.write_file(path, data, mode=mode, owner=owner)


SPECIAL = ("The backup archive file %s holds device files, named pipes or other special files, "
           "which a backup of QEL Zonal Outpost Probe Server never holds. Nothing was restored. "
           "The first of them:")
LINKS_OUT = ("The backup archive file %s holds links that lead out of '/opt/qel/zop', which a "
             "backup of QEL Zonal Outpost Probe Server never holds. Nothing was restored. The "
             "first of them:")


# GNU tar has no member kind for sockets (it leaves them out when it packs a
# tree), so no archive can bring one.
@pytest.mark.parametrize("hostile, message, named", [
    (entry("opt/qel/zop/null", tarfile.CHRTYPE, mode=0o666), SPECIAL, "/opt/qel/zop/null"),
    (entry("./opt/qel/zop/fifo", tarfile.FIFOTYPE), SPECIAL, "/opt/qel/zop/fifo"),
    (entry("opt/qel/zop/spool", tarfile.SYMTYPE, "/etc/cron.d"), LINKS_OUT,
     "/opt/qel/zop/spool' -> '/etc/cron.d"),
    (entry("opt/qel/zop/spool", tarfile.SYMTYPE, "../../../etc/cron.d"), LINKS_OUT,
     "/opt/qel/zop/spool' -> '../../../etc/cron.d"),
    (entry("opt/qel/zop/shadow", tarfile.LNKTYPE, "etc/shadow"), LINKS_OUT,
     "/opt/qel/zop/shadow' -> '/etc/shadow"),
    (entry("etc/cron.d/x"), STRAY.replace("/opt/t/crafted.tar", "%s") % ("%s", ROOT),
     "/etc/cron.d/x"),
], ids=["device node", "named pipe", "symbolic link out", "relative link out",
        "hard link out", "cron file"])
def test_hostile_member_kinds_are_refused(box, hostile, message, named):
    archive = BACKUPS + "/hostile.tar"
    place(box, archive, tar_of(entry(SENTINEL), hostile))
    before = snapshot(box)
    status, out, err = pipe_restore(box, archive)
    assert status == 2, out + err
    listed = "- '%s'\n" % named
    assert out.startswith(banner()) and out.endswith(":\n" + listed)
    assert flat(out[len(banner()):-len(listed)]) == flat(message % archive)
    assert "Do you really want" not in out
    assert snapshot(box) == before and not box.exists("/etc/cron.d/x")


@pytest.mark.parametrize("overwrite", [True, False], ids=["overwrite", "keep-shared"])
def test_shared_file_is_asked_about_however_the_member_is_spelt(box, overwrite):
    box.write_file("/etc/qel.info", "mine = 1;\n")
    archive = BACKUPS + "/dotted.tar"
    place(box, archive, tar_of(entry("./" + SENTINEL), entry("./etc/qel.info",
                                                                 data=b"from = backup;\n")))
    status, out = restore(box, archive, ["y", "y" if overwrite else "n"])
    assert status == 0, out
    assert SHARED in out and "- '/etc/qel.info'\n" in out
    assert box.read_file("/etc/qel.info") == ("from = backup;\n" if overwrite else "mine = 1;\n")
    assert box.read_file(ROOT + "/sbin/zop-sentinel") == "content\n"


# Root restores only what only root could have written: the file as
# opened, and every directory above it.
ONLY_ROOT = ("Only an archive that only root could have written is restored: as root, copy it "
             "into /var/backups/qel first.")
NOT_ROOTS = "The backup archive file %s does not belong to root. " + ONLY_ROOT
WRITABLE_FILE = "Other users than root may write the backup archive file %s. " + ONLY_ROOT
DIR_NOT_ROOTS = ("The backup archive file %%s lies below '%s', which belongs to another user "
                 "than root. " + ONLY_ROOT)
DIR_WRITABLE = ("The backup archive file %%s lies below '%s', into which other users than root "
                "may write. " + ONLY_ROOT)
# A backup as it comes, with a setuid-root shell.
SETUID_SHELL = (entry(SENTINEL), entry("opt/qel/zop/bin/sh", mode=0o4755, data=b"#!/bin/sh\n"))


@pytest.mark.parametrize("setup, archive, owner, mode, message", [
    ("true", "/home/ann/good.tar", "ann:ann", 0o600, NOT_ROOTS),
    ("true", BACKUPS + "/group.tar", "root:ann", 0o660, WRITABLE_FILE),
    ("true", "/home/ann/rootfile.tar", "root:root", 0o600, DIR_NOT_ROOTS % "/home/ann"),
    ("mkdir -m 0777 /opt/t/open", "/opt/t/open/x.tar", "root:root", 0o600,
     DIR_WRITABLE % "/opt/t/open"),
    ("mkdir -m 0777 /opt/t/open && mkdir -m 0755 /opt/t/open/sub", "/opt/t/open/sub/x.tar",
     "root:root", 0o600, DIR_WRITABLE % "/opt/t/open"),
    ("mkdir -m 1777 /opt/t/sticky && mkdir /opt/t/sticky/anns && chown ann /opt/t/sticky/anns",
     "/opt/t/sticky/anns/x.tar", "root:root", 0o600, DIR_NOT_ROOTS % "/opt/t/sticky/anns"),
    ("mkdir -p /opt/t/anns && chown ann /opt/t/anns && ln -s /opt/t/anns/x.tar "
     "/var/backups/qel/link.tar", "/opt/t/anns/x.tar", "root:root", 0o600,
     DIR_NOT_ROOTS % "/opt/t/anns"),
], ids=["user's archive", "group may write", "root's archive in a user's home",
        "world-writable directory", "below a world-writable directory",
        "user's directory in a sticky one", "link to a user's directory"])
def test_archive_others_could_have_written_is_refused(box, setup, archive, owner, mode,
                                                      message):
    box.add_user("ann", "secret")
    box.run(["mkdir", "-p", "-m", "0700", BACKUPS])
    box.sh(setup)
    box.write_file(archive, tar_of(*SETUID_SHELL), mode=mode, owner=owner)
    named = BACKUPS + "/link.tar" if "link.tar" in setup else archive
    status, out, err = pipe_restore(box, named)
    assert status == 2, out + err
    assert out.startswith(banner()) and flat(out[len(banner()):]) == flat(message % named)
    assert not box.exists(ROOT)


def test_run_through_a_rule_for_the_installer_alone_is_root_too(box):
    """Through sudo the user is root for the installer: the user's own
    archive is refused as it would be for root."""
    box.add_user("ann", "secret")
    box.allow_sudo("ann", "ALL=(root) NOPASSWD: %s" % box.exe)
    box.write_file("/home/ann/good.tar", tar_of(*SETUID_SHELL), owner="ann:ann")
    result = box.run(["sudo", box.exe, "--restore", "/home/ann/good.tar"], user="ann",
                     cwd="/home/ann", input="y\ny\ny\n",
                     check=False)
    assert result.returncode == 2, result.stdout + result.stderr
    assert flat(NOT_ROOTS % "/home/ann/good.tar") in flat(result.stdout)
    assert not box.exists(ROOT)


def test_archive_changed_at_the_question_is_not_what_is_restored(box):
    """What was checked is what is extracted: a copy taken before the first
    question, however the archive changes afterwards (here root rewrites it
    in place, the strongest change: the same file, other contents)."""
    archive = BACKUPS + "/good.tar"
    place(box, archive, tar_of(entry(SENTINEL), entry("opt/qel/zop/doc/README",
                                                      data=b"genuine\n")))
    box.write_file("/opt/t/other.tar", tar_of(
        entry(SENTINEL), entry("opt/qel/zop/doc/README", data=b"other\n"),
        entry("opt/qel/zop/bin/sh", mode=0o4755, data=b"#!/bin/sh\n")))
    child = box.spawn(clean_env(LANG="C", QEL_NO_COLOR="1") + [box.exe, "--restore", archive],
                      timeout=60)
    child.expect_exact(YES_NO)
    box.sh("cat /opt/t/other.tar > %s" % archive)
    child.sendline("y")
    rest = child.read()
    child.close()
    assert child.exitstatus == 0, rest
    assert box.read_file(ROOT + "/doc/README") == "genuine\n"
    assert not box.exists(ROOT + "/bin/sh")
    # The copy went with the run.
    assert box.glob("/tmp/qel_root.*") == []


def test_named_pipe_as_archive_is_refused(box):
    box.run(["mkfifo", "/opt/t/pipe.tar"])
    status, out, err = pipe_restore(box, "/opt/t/pipe.tar")
    assert status == 2
    assert flat(out[len(banner()):]) == flat(
        "The backup archive file /opt/t/pipe.tar is not a regular file. Cannot continue.")
    assert err == ""


@pytest.mark.parametrize("answers", [["y"], ["y", "n"]],
                         ids=["at the shared files", "at the product root"])
def test_ctrl_c_at_a_later_question_restores_nothing(box, updated, answers):
    before = snapshot(box)
    child = box.spawn(clean_env(LANG="C", QEL_NO_COLOR="1") + [box.exe, "--restore", updated],
                      timeout=60)
    for answer in answers:
        child.expect_exact(YES_NO)
        child.sendline(answer)
    child.expect_exact(YES_NO)
    child.sendintr()
    rest = child.read()
    child.close()
    assert (child.exitstatus, child.signalstatus) == (3, None), rest
    assert "Removing" not in rest and "Restoring" not in rest
    assert snapshot(box) == before


def test_failing_extraction_is_reported_and_status_2(box, updated):
    # tar lists the backup but fails to extract it.
    box.write_file("/home/qel-bin/fake/tar", '#!/bin/sh\ncase "$1" in xf) '
                   'echo "tar: no room left" >&2; exit 2;; esac\nexec /usr/bin/tar "$@"\n',
                   mode=0o755)
    before = snapshot(box)
    result = box.run(clean_env("/home/qel-bin/fake:/usr/bin:/bin", LANG="C")
                     + [box.exe, "--restore", updated], check=False, input="y\nn\nn\n")
    assert result.returncode == 2, result.stdout + result.stderr
    assert result.stdout.endswith("\nRestoring backup... failed\n"), result.stdout
    assert result.stderr == ("tar: no room left\n"
                             "Failed to restore data from the backup archive.\n\n")
    assert snapshot(box) == before
