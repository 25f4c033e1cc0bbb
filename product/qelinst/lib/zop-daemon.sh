# zop-daemon.sh: the daemon qelzopd of one installation, found, stopped and
# started. Sourced by coreinstall and zop-uninstall after zop-messages.sh.
#
# An installation's daemon is the process whose id stands in <root>/run/
# qelzopd.pid, if it still runs that installation's sbin/qelzopd (a stale
# file may name an unrelated process that got the id since).

# zd_runs PID PROGRAM: whether process PID runs PROGRAM (a resolved path).
# A program started through a binfmt interpreter (an emulator running the
# 32-bit daemon) shows the interpreter as its exe; the daemon's own file is
# then among those the process maps.
zd_runs() {
    [ "$(readlink "/proc/$1/exe" 2>/dev/null)" = "$2" ] && return 0
    [ -r "/proc/$1/maps" ] || return 1
    while read -r _range _mode _offset _device _inode zd_file; do
        [ "$zd_file" != "$2" ] || return 0
    done <"/proc/$1/maps"
    return 1
}

# daemon_pid ROOT: prints the id of the daemon running from ROOT; status 1
# when none does.
daemon_pid() {
    zd_program=$(readlink -f "$1/sbin/qelzopd") || return 1
    zd_pid=$(cat "$1/run/qelzopd.pid" 2>/dev/null) || return 1
    case "$zd_pid" in
        '' | *[!0-9]*) return 1 ;;
    esac
    zd_runs "$zd_pid" "$zd_program" || return 1
    echo "$zd_pid"
}

# zd_until COMMAND...: runs COMMAND every tenth of a second until it
# succeeds, for at most 30 seconds; status 1 when it never did.
zd_until() {
    zd_tries=0
    until "$@"; do
        [ $zd_tries -lt 300 ] || return 1
        zd_tries=$((zd_tries + 1))
        sleep 0.1
    done
}

zd_ended() {
    ! zd_runs "$@"
}

# stop_daemon ROOT PID: ends the daemon PID of ROOT and waits until its
# program is gone (an ended child may stay a zombie); says why it could not.
stop_daemon() {
    zd_program=$(readlink -f "$1/sbin/qelzopd")
    if ! kill -TERM "$2" 2>/dev/null && zd_runs "$2" "$zd_program"; then
        warn 'cannot stop qelzopd (process %s)' "$2"
        return 1
    fi
    zd_until zd_ended "$2" "$zd_program" || {
        warn 'qelzopd (process %s) did not stop' "$2"
        return 1
    }
}

# start_daemon ROOT: starts ROOT's daemon detached and prints its id once
# its pid file names it; says so when it does not come up.
start_daemon() {
    # With the signals a caller may ignore while it puts things back.
    if ! (trap - INT TERM HUP && exec "$1/sbin/qelzopd") </dev/null >/dev/null ||
        ! zd_until daemon_pid "$1"; then
        warn 'qelzopd of %s did not start' "$1"
        return 1
    fi
}
