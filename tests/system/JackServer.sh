# Shell helpers for the tests that run programs against a JACK server: each test starts a
# private server (a dummy back end) and stops it by its process id when the test ends.
# Source it; the caller sets "set -euo pipefail" and then calls run_alone.

# fail <message>: says why and ends the test.
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# wait_until <seconds> <command...>: runs the command every 0.2 s until it succeeds; false
# when the time runs out.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            return 1
        fi
        sleep 0.2
    done
}

# jack_client <command...>: runs a JACK client program (jack_lsp, jack_connect, ...), and runs it
# again, for up to a minute, while it failed for want of its client: on a loaded machine JACK's
# library gives each new client's threads about a second to start and otherwise refuses the
# client, or goes on without its message thread and may crash. Only for programs that a second
# run cannot make pass falsely (listings, removals, a connection, which fails when it is already
# made). Its output is that of the last run.
jack_client() {
    local deadline=$((SECONDS + 60)) errors rc
    errors="$(mktemp)"
    while true; do
        rc=0
        "$@" 2>"$errors" || rc=$?
        if [ "$rc" -eq 0 ] || [ "$SECONDS" -ge "$deadline" ] ||
            ! grep -qi "client_open() failed\|cannot open .*client\|cannot connect to jack\|server not running\|cannot start thread\|cannot start jack client listener" "$errors"; then
            cat "$errors" >&2
            rm -f "$errors"
            return "$rc"
        fi
        sleep 0.2
    done
}

# run_alone <script> <arguments...>: runs the script again as the only test on the machine that
# runs JACK programs, also among the test runs of other checkouts, and ends with its status;
# returns at once in the run it starts. A JACK client listens for its server on a socket named
# after the client's name and the user, not the server, so the same JACK program (every jack_lsp
# is the client "lsp") run by two tests at once takes the other's socket: it fails to open, or
# leaves a server waiting on a client of the other server. The lock belongs to flock alone, not
# to the programs the test starts, so that one left running cannot keep it.
run_alone() {
    [ -z "${SONIVO_JACK_TEST_ALONE:-}" ] || return 0
    local rc=0
    SONIVO_JACK_TEST_ALONE=1 flock -o -w 600 -E 75 "${TMPDIR:-/tmp}/sonivo-test-jack.lock" "$@" || rc=$?
    [ "$rc" -ne 75 ] || fail "another test ran JACK programs for 10 minutes"
    exit "$rc"
}

# fresh_home <work folder>: empties the work folder and makes its "home" the HOME of everything
# the test starts (the XDG folders follow it), and stops what the test started when it ends.
fresh_home() {
    rm -rf "$1"
    mkdir -p "$1/home"
    export HOME="$1/home"
    unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_DOCUMENTS_DIR
    trap stop_started EXIT
}

started_pids=()
# Stops what the test started, newest first, by process id: asks each to end, and ends it
# after 5 s if it does not.
stop_started() {
    local i pid
    for ((i = ${#started_pids[@]} - 1; i >= 0; i--)); do
        pid="${started_pids[$i]}"
        kill "$pid" 2>/dev/null || continue
        wait_until 5 bash -c "! kill -0 $pid" || kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}

# start_jack_server <log file>: starts a private JACK server with the dummy back end at 48 kHz
# and waits until clients can reach it (at most 60 s). Clients of this process find it through
# JACK_DEFAULT_SERVER. The server runs its clients in step (synchronous mode, a client late by
# up to 10 s is waited for), so that on a loaded machine a recording client gets every frame
# the others wrote, in order.
#
# JACK registers every server in one table per machine with room for 8, and frees an entry only
# when its server quits or when a later server takes the same name. A server that had to be
# killed would keep its entry for good under a name used once, so the servers take their names
# from a few slots, each held through a lock file for as long as the test runs: a slot is never
# shared by two tests at once, and a new server reclaims what a killed one left in its slot.
start_jack_server() {
    export JACK_NO_AUDIO_RESERVATION=1
    local slot pid
    for slot in 0 1 2 3; do
        exec {jack_slot_fd}>"${TMPDIR:-/tmp}/sonivo-test-jack-slot-$slot.lock"
        if ! flock -n "$jack_slot_fd"; then
            exec {jack_slot_fd}>&-
            continue
        fi
        export JACK_DEFAULT_SERVER="sonivo-test-$slot"
        jackd --no-realtime --sync --timeout 10000 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$1" 2>&1 &
        pid=$!
        started_pids+=($pid)
        # The server is up once a client reaches it; one that ended (its slot's name still
        # held by a live process of that number) leaves the slot to the next.
        server_up_or_gone() { jack_lsp || ! kill -0 "$pid"; }
        wait_until 60 server_up_or_gone || fail "the JACK server did not start: $(cat "$1")"
        if kill -0 "$pid" 2>/dev/null; then
            return 0
        fi
        echo "JACK server slot $slot unusable: $(cat "$1")" >&2
        exec {jack_slot_fd}>&-
    done
    fail "no JACK server could start in any slot: $(cat "$1")"
}
