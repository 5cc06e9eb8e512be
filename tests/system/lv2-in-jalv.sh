#!/usr/bin/env bash
# The LV2 in a second real host: jalv, the JACK host of LV2 plug-ins, under a private JACK
# server with a dummy back end. It must instantiate the plug-in, show its 32 audio outputs and
# its MIDI input as JACK ports, take notes from a JACK MIDI sequencer for a few seconds and
# quit cleanly on an interrupt (with --quit, after clearing its ports' JACK metadata, see
# below; otherwise the test ends jalv itself).
#
#   lv2-in-jalv.sh <LV2 bundle folder> <plug-in URI> <work folder> [--quit]
set -euo pipefail
bundle="$1"
uri="$2"
work="$3"
quit="${4:-}"
. "$(dirname "$0")/JackServer.sh"
run_alone "$0" "$@"

fresh_home "$work"

start_jack_server "$work/jackd.log"

client="sonivo-jalv"
# jalv reads commands from its input and ends at its end: keep it open (on descriptor 3,
# opened for reading and writing so that opening does not wait for a reader) until the quit.
mkfifo "$work/jalv-input"
exec 3<>"$work/jalv-input"
LV2_PATH="$(dirname "$bundle")" jalv -x -n "$client" "$uri" <"$work/jalv-input" >"$work/jalv.log" 2>&1 &
jalv_pid=$!
started_pids+=($jalv_pid)

has_ports() { jack_lsp "$client:" | grep -q .; }
wait_until 120 has_ports || fail "jalv showed no ports: $(cat "$work/jalv.log")"

# Each port: its name line, then its properties and type lines, indented.
jack_client jack_lsp -p -t "$client:" >"$work/ports.txt"
audio_outputs=$(awk '/^[^ \t]/ { name = $0; next }
    /properties:/ { out = ($0 ~ /output/); inp = ($0 ~ /input/); next }
    /audio/ && out { n++ } END { print n + 0 }' "$work/ports.txt")
midi_inputs=$(awk '/^[^ \t]/ { name = $0; next }
    /properties:/ { out = ($0 ~ /output/); inp = ($0 ~ /input/); next }
    /midi/ && inp { n++; print name > "/dev/stderr" } END { print n + 0 }' "$work/ports.txt" 2>"$work/midi-inputs.txt")
[ "$audio_outputs" -eq 32 ] || fail "$audio_outputs audio outputs: $(cat "$work/ports.txt")"
[ "$midi_inputs" -eq 1 ] || fail "$midi_inputs MIDI inputs: $(cat "$work/ports.txt")"
midi_in="$(head -n 1 "$work/midi-inputs.txt")"

# A bar of notes over the keys of the first loops, again and again, for 4 seconds.
jack_midiseq sonivo-notes 96000 0 36 12000 24000 38 12000 48000 40 12000 72000 43 12000 \
    >"$work/midiseq.log" 2>&1 &
midiseq_pid=$!
started_pids+=($midiseq_pid)
has_sequencer() { jack_lsp "sonivo-notes:" | grep -q .; }
wait_until 30 has_sequencer || fail "the sequencer did not start: $(cat "$work/midiseq.log")"
jack_client jack_connect "sonivo-notes:out" "$midi_in" || fail "could not connect the sequencer to $midi_in"
jack_client jack_lsp -c "$midi_in" | grep -q "sonivo-notes:out" || fail "the sequencer is not connected"
sleep 4
kill -0 "$jalv_pid" 2>/dev/null || fail "jalv ended while taking notes: $(cat "$work/jalv.log")"
kill "$midiseq_pid"
if [ "$quit" != "--quit" ]; then
    echo "jalv: 32 audio outputs, MIDI input $midi_in, notes taken"
    exit 0
fi

# jalv puts two metadata (pretty name, order) on each port it registers. When a client closes,
# jackd 1.9.21 removes each of its ports' metadata and tells every client about each port that
# had some, the closing client too, although that client's library has stopped reading its
# notifications before asking to close. The server writes them with no time limit into the
# socket's 208 KiB send buffer, which about 32 of them fill: from 32 ports with metadata on,
# the server stops inside the close and jalv waits for its answer for ever, whatever the
# plug-in. Removing the metadata of jalv's ports first, through JACK's metadata interface as
# any patchbay may, spares the server those writes; jalv still deactivates the plug-in, closes
# its client and frees the plug-in as it does without. The metadata store is shared by all
# servers of one user and keyed by port number, hence the lock on it in the test's entry.
mapfile -t jalv_ports < <(jack_client jack_lsp "$client:")
for port in "${jalv_ports[@]}"; do
    jack_client jack_property --delete --port "$port" >/dev/null 2>&1 ||
        fail "could not remove the metadata of $port"
done
# Only the listing's output names metadata: its client library may also say on its error
# output that a helper thread was slow to start (it waits about a second for it, then goes on
# without), which says nothing of the port.
for port in "${jalv_ports[@]}"; do
    left="$(jack_client jack_property --list --port "$port" 2>"$work/property-list.log")" ||
        fail "could not list the metadata of $port: $(cat "$work/property-list.log")"
    [ -z "$left" ] || fail "$port keeps metadata: $left"
done

# An interrupt is how a user ends jalv in a terminal. Any of its threads (the plug-in has
# several) may take the signal, and then jalv sees it once its prompt reads the next line:
# give it one, as the terminal does when the user presses Return. It must close the plug-in
# and end with success within 30 s.
kill -INT "$jalv_pid"
echo >&3
exec 3>&-
deadline=$((SECONDS + 30))
while kill -0 "$jalv_pid" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "jalv did not quit within 30 s"
    sleep 0.2
done
jalv_rc=0
wait "$jalv_pid" || jalv_rc=$?
[ "$jalv_rc" -eq 0 ] || fail "jalv ended with $jalv_rc: $(cat "$work/jalv.log")"
echo "jalv: 32 audio outputs, MIDI input $midi_in, notes taken, quit cleanly"
