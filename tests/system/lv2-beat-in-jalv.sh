#!/usr/bin/env bash
# The LV2 in jalv under a JACK transport with a tempo map, real-time master stretching on: jalv
# tells the plug-in the transport's position in bars and beats, and every click of the click
# loop must stay on the transport's beat through a tempo change inside a JACK period (the note
# before it, and 0.3 s after one) and through a tempo ramp over two bars (jack_tempo_take plays
# and checks each row; the server's periods pass in real time, so the rows are kept short).
#
#   lv2-beat-in-jalv.sh <LV2 bundle folder> <plug-in URI> <work folder> <lv2_click_state program>
#                       <jack_tempo_take program>
set -euo pipefail
bundle="$1"
uri="$2"
work="$3"
state_tool="$4"
take_tool="$5"
. "$(dirname "$0")/JackServer.sh"
run_alone "$0" "$@"

fresh_home "$work"

# The state (and the click loop's file and the settings) in the HOME jalv runs in.
"$state_tool" "$work/state" >"$work/state.log" 2>&1 || fail "no state for jalv: $(cat "$work/state.log")"

start_jack_server "$work/jackd.log"
client="sonivo-jalv"
mkfifo "$work/jalv-input"
exec 3<>"$work/jalv-input"
LV2_PATH="$(dirname "$bundle")" jalv -x -n "$client" -l "$work/state" "$uri" <"$work/jalv-input" \
    >"$work/jalv.log" 2>&1 &
jalv_pid=$!
started_pids+=($jalv_pid)
has_ports() { jack_lsp "$client:" | grep -q "audio_out_1"; }
wait_until 120 has_ports || fail "jalv showed no ports: $(cat "$work/jalv.log")"
midi_in="$client:in"
audio_out="$client:audio_out_1"

# take <row>: plays the row; a take whose first click is missing (the loop's sample is still
# being prepared) is played again, for up to a minute.
take() {
    local rc deadline=$((SECONDS + 60))
    while true; do
        rc=0
        jack_client "$take_tool" "$midi_in" "$audio_out" "$1" "$work/$1.wav" >"$work/$1.log" 2>&1 || rc=$?
        [ "$rc" -eq 3 ] && [ "$SECONDS" -lt "$deadline" ] || break
        sleep 1
    done
    [ "$rc" -eq 0 ] || fail "row $1: $(cat "$work/$1.log")"
    echo "row $1: every click on the transport's beat"
}
take steady
take inside
take after
take ramp
