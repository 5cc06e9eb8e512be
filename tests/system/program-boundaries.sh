#!/usr/bin/env bash
# The two programs share only the library file, the soundbank folder and the archive format:
# the player's binaries hold and load nothing of the downloader (its web client, controllers,
# HTTP, TLS and unpacking libraries), and the downloader nothing of the player's engine, DSP,
# audio chain or views. Checked on the built binaries' symbols and shared-library needs; the
# shared parameter and library subsystems may be in both.
#
#   program-boundaries.sh --player <binary>... --downloader <binary>
set -euo pipefail

player=()
downloader=()
list=""
for argument in "$@"; do
    case "$argument" in
        --player) list=player ;;
        --downloader) list=downloader ;;
        *) if [ "$list" = player ]; then player+=("$argument"); else downloader+=("$argument"); fi ;;
    esac
done
[ "${#player[@]}" -gt 0 ] && [ "${#downloader[@]}" -gt 0 ] || { echo "usage: $0 --player <binary>... --downloader <binary>" >&2; exit 2; }

# What only the downloader has: its generated web client, its controllers and views, and the
# libraries it alone links.
downloader_symbols='org::openapitools|pplx::|web::http|\bDownloadController\b|\bProductController\b|\bLoginController\b|\bPackageExtractor\b|\bKestrovaDownloaderLookAndFeel\b|\barchive_read_new\b|\bSSL_CTX_new\b'
downloader_libraries='libcpprest|libarchive|libssl|libcrypto|libboost'
# What only the player has: its engine and loops, the stretch engines, the audio chain, the
# processor and the main view.
player_symbols='\bSonivoEngine\b|\bSonivoLoop\b|\bCDurmixPro|tvnControllableAudio::|\bSonivoPluginProcessor\b|\bSonivoMainComponent\b|\bBrowserScreen\b|\bIntonixChain\b'

failed=0
symbols_file="$(mktemp)"
trap 'rm -f "$symbols_file"' EXIT
# check <binary> <symbol pattern> [<library pattern>]: prints what the binary must not have.
check() {
    local binary="$1" symbols="$2" libraries="${3:-}" found
    [ -f "$binary" ] || { echo "FAILED: no binary at $binary"; failed=1; return; }
    # Defined and undefined symbols both count: an undefined one would be loaded from elsewhere.
    nm -C "$binary" >"$symbols_file" 2>/dev/null || true
    found="$(grep -E "$symbols" "$symbols_file" | head -n 5 || true)"
    if [ -n "$found" ]; then
        echo "FAILED: $binary holds symbols it must not:"
        echo "$found"
        failed=1
    fi
    found=""
    if [ -n "$libraries" ]; then
        found="$(readelf -d "$binary" | grep NEEDED | grep -E "$libraries" || true)"
    fi
    if [ -n "$found" ]; then
        echo "FAILED: $binary needs libraries it must not:"
        echo "$found"
        failed=1
    fi
    # A binary without symbols would pass anything: it must show its own side's names.
    if [ "$(wc -l <"$symbols_file")" -lt 1000 ]; then
        echo "FAILED: $binary has too few symbols to check"
        failed=1
    fi
}

for binary in "${player[@]}"; do
    check "$binary" "$downloader_symbols" "$downloader_libraries"
    grep -qE '\bSonivoEngine\b' "$symbols_file" || { echo "FAILED: $binary holds no engine"; failed=1; }
done
for binary in "${downloader[@]}"; do
    # Both programs are built on the one framework library, so the downloader may need the
    # same system libraries as the player; only the player's own code is looked for.
    check "$binary" "$player_symbols" ""
    grep -qE 'org::openapitools' "$symbols_file" || { echo "FAILED: $binary holds no web client"; failed=1; }
done
[ "$failed" -eq 0 ] && echo "The player's ${#player[@]} binaries and the downloader keep to their own side."
exit "$failed"
