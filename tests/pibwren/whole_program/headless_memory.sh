#!/usr/bin/env bash
# The game's memory headless (the offscreen video driver) with the software
# OpenGL driver's own threads on (two), at Visual effects Medium, where each
# frame is drawn straight into the window: the window's swap hands nothing to
# the driver there, and unless the game does so itself, the driver keeps
# every frame's drawing (some 0.2 MB a frame here). Forest Falls 5 is
# compiled from its source as a test level (stored, as test levels are: a
# shipped, compressed level read as one makes an empty level of nonsense)
# and played by an input script that holds the game at two frames 400 apart
# (their screenshots written into pipes): the game's peak memory (VmHWM) may
# grow by no more than a few tens of MB from the first to the second; it
# holds steady, as at High.
#
#   headless_memory.sh PIBWREN DATA_FOLDER WORK_FOLDER LEVELTOOL LEVEL_SOURCE
#
# Exit 77 (skipped) when no OpenGL context can be made here.
set -u
exe=$(realpath "$1") data=$2 work=$(realpath -m "$3") leveltool=$4 source=$5
rm -rf "$work"
mkdir -p "$work/data" "$work/config"
"$leveltool" compile --stored "$source" "$work/level.piblevel" >/dev/null || { echo "the level did not compile" >&2; exit 1; }
first=150 last=550 allowed_kb=$((40 * 1024))

fail() { echo "$*" >&2; exit 1; }

mkfifo "$work/first.bmp" "$work/last.bmp"
printf '%d screenshot %s\n%d screenshot %s\n%d quit\n' \
  $first "$work/first.bmp" $last "$work/last.bmp" $((last + 1)) >"$work/run.txt"
# The sanitizer keeps freed memory aside for a while (up to 256 MB): none
# here, so that the peak is what the game holds.
(cd "$data" && XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" QX_INPUT_SCRIPT="$work/run.txt" \
   SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LP_NUM_THREADS=2 \
   ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0" \
   exec setsid "$exe" --visualeffects 2 --testlevel "$work/level" --testworld 1) 2>"$work/stderr" &
game=$!
. "$(dirname "$(realpath "$0")")/waiting.sh"

# Waits until the game holds at the screenshot written into pipe $1, sets
# peak to its peak memory then (kB) and lets it go on.
peak_at() {
  local magic
  exec 3<>"$1"
  read_magic 120 "$game"
  if [ "$magic" != BM ]; then
    game_ended || { stop_stuck_game; fail "the game did not reach its screenshot $1 in two minutes"; }
    wait "$game"
    grep -q "Direct3D" "$work/stderr" && { echo "skipped: no OpenGL context can be made here" >&2; exit 77; }
    cat "$work/stderr" >&2
    fail "the game did not reach its screenshot $1"
  fi
  peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$game/status")
  exec 4<"$1" 3>&-
  cat <&4 >/dev/null
  exec 4<&-
}
peak_at "$work/first.bmp"
at_first=$peak
peak_at "$work/last.bmp"
at_last=$peak
# It quits at the next frame: two minutes at most, its leak check included.
wait_until 120 game_ended || { stop_stuck_game; fail "the game did not end after its last screenshot"; }
wait "$game"; status=$?
[ "$status" -eq 0 ] || { cat "$work/stderr" >&2; fail "the game ended with status $status"; }
grown=$((at_last - at_first))
echo "peak memory at frame $first: $((at_first / 1024)) MB, at frame $last: $((at_last / 1024)) MB"
[ "$grown" -le "$allowed_kb" ] || fail "the peak grew by $((grown / 1024)) MB in $((last - first)) frames"
