#!/bin/sh
# Runs a command with its temporary folder (TMPDIR) in a fresh directory and fails when
# anything is left there once it has ended: a test program's temporary HOME must go with it,
# including what its last static objects write while the process exits.
set -eu
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
TMPDIR="$tmp" "$@"
left="$(find "$tmp" -mindepth 1 | head -n 5)"
if [ -n "$left" ]; then
    echo "left behind in the temporary folder:"
    echo "$left"
    exit 1
fi
