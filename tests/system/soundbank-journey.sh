#!/usr/bin/env bash
# A soundbank's whole way, ending in the Standalone player. First the journey program: the
# downloader downloads, resumes and imports the soundbank, and the framework's hosts play it in
# the built VST3 and LV2 (see SoundbankJourneyTest.cpp). Then, in the same HOME, on a private
# JACK server with a dummy back end, the Standalone player starts, shows its outputs as JACK
# ports and keeps its state across a quit and a new start: its window is closed as a user
# closes it, the state it saved (in its settings, "filterState") is given a loop of the
# soundbank, and after the next start and close that loop is still in it.
#
#   soundbank-journey.sh <journey program> <Standalone program> <close_window program>
#                        <standalone_state program> <work folder>
# Runs on the X server in DISPLAY.
set -euo pipefail
journey="$1"
standalone="$2"
close_window="$3"
state_tool="$4"
work="$5"
. "$(dirname "$0")/JackServer.sh"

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

# run_standalone <log>: starts the player, waits for its JACK outputs and its window, closes
# the window as a user does and waits until the player has ended with success.
run_standalone() {
    "$standalone" >"$1" 2>&1 &
    local pid=$!
    started_pids+=($pid)
    has_outputs() { jack_lsp | grep -v "^system:" | grep -q ":out_"; }
    wait_until 120 has_outputs || fail "the player showed no JACK outputs: $(grep -v '^Section markup' "$1")"
    local window=""
    find_window() { window="$(xdotool search --pid "$pid" --name "^Sonivo$" | head -n 1)"; [ -n "$window" ]; }
    wait_until 60 find_window || fail "the player showed no window"
    # A close request that comes while the player is still starting up can go unheard: ask
    # again every 5 s, as a user clicks again.
    local deadline=$((SECONDS + 60)) asked=0
    while kill -0 "$pid" 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the player did not quit within 60 s of closing its window"
        if [ "$SECONDS" -ge "$asked" ]; then
            "$close_window" "$window" 2>/dev/null || true
            asked=$((SECONDS + 5))
        fi
        sleep 0.2
    done
    local rc=0
    wait "$pid" || rc=$?
    [ "$rc" -eq 0 ] || fail "the player ended with $rc: $(grep -v '^Section markup' "$1" | tail -n 20)"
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
if [ "$journey_skipped" -eq 1 ]; then
    echo "[  SKIPPED ] the journey program skipped its last step (see above)"
fi
