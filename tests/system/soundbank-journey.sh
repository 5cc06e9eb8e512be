#!/usr/bin/env bash
# A soundbank's whole way, ending in the Standalone player. First the journey program: the
# downloader downloads, resumes and imports the soundbank, and the framework's hosts play it in
# the built VST3 and LV2 (see SoundbankJourneyTest.cpp). Then, in the same HOME, on a private
# JACK server with a dummy back end, the Standalone player starts, shows its outputs as JACK
# ports and keeps its state across a quit and a new start: its window is closed as a user
# closes it, the state it saved (in its settings, "filterState") is given a loop of the
# soundbank, and after the next start and close that loop is still in it. Last, started a
# third time, the player plays a loop of the soundbank while the pointer holds its pad or key
# down, and a recording of its outputs (jack_rec) keeps the saved master tempo.
#
#   soundbank-journey.sh <journey program> <Standalone program> <close_window program>
#                        <standalone_state program> <key_position program>
#                        <recorded_beats program> <work folder>
# Runs on the X server in DISPLAY.
set -euo pipefail
journey="$1"
standalone="$2"
close_window="$3"
state_tool="$4"
key_tool="$5"
beats_tool="$6"
work="$7"
. "$(dirname "$0")/JackServer.sh"
run_alone "$0" "$@"

rm -rf "$work"
mkdir -p "$work"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_DOCUMENTS_DIR
trap stop_started EXIT

journey_rc=0
SONIVO_TEST_HOME="$work/home" "$journey" >"$work/journey.log" 2>&1 || journey_rc=$?
# CTest counts the test as skipped when a skip mark appears, even after a failure: the
# program's marks are shown apart, and one is given at the end only after success.
grep -v "^Section markup" "$work/journey.log" | sed 's/^\[  SKIPPED \]/[ (skipped) ]/' || true
[ "$journey_rc" -eq 0 ] || fail "the journey program failed"
journey_skipped=0
grep -q "^\[  SKIPPED \]" "$work/journey.log" && journey_skipped=1

export HOME="$work/home"
ls "$HOME"/Soundbanks/*.sonivo >/dev/null || fail "no soundbank in the journey's HOME"
start_jack_server "$work/jackd.log"
"$close_window" --prepare

settings="$HOME/.config/Sonivo.settings"
sample_url="sonivo:Click Loops/Loops/Loop_120_click.wav"

# start_standalone <log>: starts the player and waits for its JACK outputs and its window;
# sets player_pid and player_window.
start_standalone() {
    "$standalone" >"$1" 2>&1 &
    player_pid=$!
    started_pids+=($player_pid)
    has_outputs() { jack_lsp | grep -v "^system:" | grep -q ":out_"; }
    wait_until 120 has_outputs || fail "the player showed no JACK outputs: $(grep -v '^Section markup' "$1")"
    player_window=""
    find_window() { player_window="$(xdotool search --pid "$player_pid" --name "^Sonivo$" | head -n 1)"; [ -n "$player_window" ]; }
    wait_until 60 find_window || fail "the player showed no window"
}

# close_standalone <log>: closes the player's window as a user does and waits until the player
# has ended with success.
close_standalone() {
    # A close request that comes while the player is still starting up can go unheard: ask
    # again every 5 s, as a user clicks again.
    local deadline=$((SECONDS + 60)) asked=0
    while kill -0 "$player_pid" 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the player did not quit within 60 s of closing its window"
        if [ "$SECONDS" -ge "$asked" ]; then
            "$close_window" "$player_window" 2>/dev/null || true
            asked=$((SECONDS + 5))
        fi
        sleep 0.2
    done
    local rc=0
    wait "$player_pid" || rc=$?
    [ "$rc" -eq 0 ] || fail "the player ended with $rc: $(grep -v '^Section markup' "$1" | tail -n 20)"
}

run_standalone() {
    start_standalone "$1"
    close_standalone "$1"
}

# The player's state in its settings, as XML text on one line.
saved_state() {
    [ -f "$settings" ] || fail "the player saved no settings"
    "$state_tool" get "$settings" || fail "no state of the player in its settings"
}
# set_saved_state <xml>: replaces it.
set_saved_state() {
    printf '%s\n' "$1" >"$work/state.xml"
    "$state_tool" set "$settings" "$work/state.xml" || fail "could not write the state"
}
# saved_value <xml> <parameter path>: the value saved for the path.
saved_value() {
    grep -o -m 1 "<p name=\"$2\" value=\"[^\"]*\"" <<<"$1" | sed 's/.*value="\([^"]*\)"/\1/' || true
}

run_standalone "$work/standalone-1.log"
state="$(saved_state)"
case "$state" in
    "<state"*) ;;
    *) fail "the saved state is not the player's: ${state:0:80}" ;;
esac
for path in loop0.fileName loop0.outputBus master.masterBpm master.outputBpm; do
    grep -q "<p name=\"$path\" value=" <<<"$state" || fail "the saved state has no $path"
done

edited="$(sed -e "s|<p name=\"loop0.fileName\" value=\"[^\"]*\"|<p name=\"loop0.fileName\" value=\"$sample_url\"|" \
        -e 's|<p name="loop0.outputBus" value="[^"]*"|<p name="loop0.outputBus" value="1"|' \
        -e 's|<p name="master.masterBpm" value="[^"]*"|<p name="master.masterBpm" value="100"|' \
        -e 's|<p name="master.outputBpm" value="[^"]*"|<p name="master.outputBpm" value="100"|' <<<"$state")"
set_saved_state "$edited"
[ "$(saved_value "$(saved_state)" loop0.fileName)" = "$sample_url" ] || fail "could not edit the saved state"

run_standalone "$work/standalone-2.log"
restored="$(saved_state)"
for check in "loop0.fileName=$sample_url" "loop0.outputBus=1" "master.masterBpm=100" "master.outputBpm=100"; do
    path="${check%%=*}"
    expected="${check#*=}"
    actual="$(saved_value "$restored" "$path")"
    # Tempos come back in the saved number format ("100.0000000000").
    case "$path" in
        *Bpm) actual="${actual%%.*}" ;;
    esac
    [ "$actual" = "$expected" ] || fail "after a new start $path is \"$actual\", not \"$expected\""
done
echo "Standalone: JACK outputs shown, state kept across a close and a new start"

# A loop of the soundbank played as a user plays it: the pointer held down on its key or pad
# while a JACK client records the outputs of the loop's bus. The clicks must keep the restored
# master tempo of 100 bpm, not the loop's own 120. The window shows some of the loops: the
# first one shown gets the sample, on the first bus: the Standalone program opens only the
# player's first output bus, "1-2", as its JACK ports.
key="$("$key_tool" "$settings" 2>"$work/key.log")" || fail "no loop shown in the window: $(cat "$work/key.log")"
read -r shown_loop editor_width editor_height key_x key_y <<<"$key"
set_saved_state "$(sed -e "s|<p name=\"loop${shown_loop}.fileName\" value=\"[^\"]*\"|<p name=\"loop${shown_loop}.fileName\" value=\"$sample_url\"|" \
        -e "s|<p name=\"loop${shown_loop}.outputBus\" value=\"[^\"]*\"|<p name=\"loop${shown_loop}.outputBus\" value=\"0\"|" <<<"$(saved_state)")"
[ "$(saved_value "$(saved_state)" "loop${shown_loop}.fileName")" = "$sample_url" ] || fail "could not give loop $shown_loop the sample"
start_standalone "$work/standalone-3.log"
# find_main_window: the program's window that is large enough to hold the editor (it has
# smaller ones too); sets X, Y, WIDTH and HEIGHT.
find_main_window() {
    local id
    for id in $(xdotool search --pid "$player_pid" --name "^Sonivo$"); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        [ "$WIDTH" -ge "$editor_width" ] && [ "$HEIGHT" -ge "$editor_height" ] && return 0
    done
    return 1
}
wait_until 60 find_main_window || fail "the player's window never grew to hold its editor"
find_main_window
# The editor fills the window but for the window's own border, alike on the left, right and
# bottom, and its title bar.
border=$(((WIDTH - editor_width) / 2))
[ "$border" -ge 0 ] && [ "$border" -le 16 ] && [ $((WIDTH - editor_width)) -eq $((2 * border)) ] ||
    fail "the window (${WIDTH}x${HEIGHT}) does not hold the editor (${editor_width}x${editor_height}) as expected"
press_x=$((X + border + key_x))
press_y=$((Y + HEIGHT - border - editor_height + key_y))
left_port="$(jack_client jack_lsp | grep -v "^system:" | grep ":out_1$" | head -n 1)" ||
    fail "the player has no first output port: $(jack_lsp | tr '\n' ' ')"
right_port="${left_port%_*}_2"

# recording_connected: the recorder listens to the loop's outputs.
recording_connected() { jack_lsp -c "$left_port" | grep -q "jack_rec\|jackrec"; }
beats_rc=3
deadline=$((SECONDS + 120))
while [ "$beats_rc" -eq 3 ] && [ "$SECONDS" -lt "$deadline" ]; do
    recording="$work/loop-$SECONDS.wav"
    xruns_before="$(grep -c "XRun" "$work/jackd.log" || true)"
    jack_rec -f "$recording" -d 6 "$left_port" "$right_port" >"$work/jack_rec.log" 2>&1 &
    rec_pid=$!
    started_pids+=($rec_pid)
    wait_until 30 recording_connected || fail "the recorder did not connect: $(cat "$work/jack_rec.log")"
    xdotool mousemove "$press_x" "$press_y" mousedown 1
    wait "$rec_pid" || fail "the recording failed: $(cat "$work/jack_rec.log")"
    xdotool mouseup 1
    beats_rc=0
    "$beats_tool" "$recording" 100 || beats_rc=$?
    # A cycle the server gave up on leaves a gap in the recording, not in the player's beat:
    # such a recording is made again.
    xruns_after="$(grep -c "XRun" "$work/jackd.log" || true)"
    if [ "$beats_rc" -eq 1 ] && [ "$xruns_after" -gt "$xruns_before" ]; then
        echo "the JACK server reported a cycle not finished in time: recording again"
        beats_rc=3
    fi
done
case "$beats_rc" in
    0) ;;
    3) fail "the loop never sounded while its key was held (or every recording lost a cycle)" ;;
    *) fail "the Standalone's loop left the master tempo" ;;
esac
close_standalone "$work/standalone-3.log"
echo "Standalone: loop $shown_loop held under the pointer plays at the master tempo of 100 bpm"
if [ "$journey_skipped" -eq 1 ]; then
    echo "[  SKIPPED ] the journey program skipped its last step (see above)"
fi
