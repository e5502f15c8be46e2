#!/usr/bin/env bash
# The whole program started on two profiles whose record of the profile chosen
# last cannot be looked at or read: every call naming global/global.sav fails
# with EIO (injected by strace). Slot 0 "turnip tester" has every normal level
# of worlds 1 to 4 done and that congratulation not shown yet; slot 1 "Anna"
# was chosen last. The start must open neither: after 1,300 frames without
# input (the splash, then the profile screen) no file below savedata/ has
# changed or appeared. A click on Anna then plays her profile: her music
# switched off in the options is saved in her folder, and when the window is
# closed turnip tester's files and the record are as they were.
#
#   unreadable_choice.sh PIBWREN SAVETOOL DATA_FOLDER WORK_FOLDER
#
# Exit 77 (skipped) when no OpenGL context can be made here or strace cannot
# trace the game.
set -u
exe=$1 savetool=$2 data=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work/data" "$work/config"
cloud="$work/data/Quorrin/Pibwren/cloud"
global="$cloud/savedata/global/global.sav"
. "$here/run_game.sh"

fail() { echo "$*" >&2; exit 1; }

# Every file below savedata/ with its size, time, mode and content.
snapshot() {
  find "$cloud/savedata" -printf '%P %y %s %T@ %m\n' | sort
  (cd "$cloud/savedata" && find . -type f -exec sha256sum {} + | sort)
}

# The two profiles as the save tool writes them, Anna last; then one start
# without the fault, left on the profile screen, as a player's folder is.
{
  echo "slot 0"
  echo "name turnip tester"
  for world in 1 2 3 4; do echo "completed.$world 1 1 1 1 1 1 1 1 1 1 1 1"; done
} >"$work/turnip.txt"
printf 'slot 1\nname Anna\n' >"$work/anna.txt"
for profile in turnip anna; do
  "$savetool" compile "$work/$profile.txt" "$cloud" || fail "the save tool could not write $profile"
done
printf '65 click 400 300\n160 click 400 300\n300 quit\n600 timeout\n' >"$work/settle_run.txt"
run_game "$exe" "$data" "$work" "$work/settle_run.txt" "$work/settle.stderr" "the start without the fault"
[ -f "$global" ] || fail "no record of the profile chosen last"
before=$(snapshot)

strace -f -qq -o /dev/null --seccomp-bpf -e trace=%file true 2>/dev/null ||
  { echo "skipped: strace cannot trace here" >&2; exit 77; }
# The leak checker cannot work under a tracer: off for this run alone.
run_game_wrapper=(env ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
                  strace -f -qq -o /dev/null --seccomp-bpf -e trace=%file -e inject=%file:error=EIO -P "$global")
# No input until frame 1300, where the game holds while its picture goes into
# a pipe; then Anna's row, Options, the music button twice (75 -> 100 ->
# off), back, and the window closed.
cat >"$work/fault_run.txt" <<RUN
1300 screenshot $work/shot.fifo
1310 click 329 266
1390 click 397 231
1460 click 270 196
1490 click 270 196
1530 key Escape
1600 quit
1900 timeout
RUN
hold_game "$exe" "$data" "$work" "$work/fault_run.txt" "$work/stderr" "the start with the record unreadable" \
  "$work/shot.fifo" 600
held=$(snapshot)
written=
if [ "$held" != "$before" ]; then
  diff <(echo "$before") <(echo "$held") >&2
  echo "files below savedata/ changed before a profile was chosen" >&2
  written=1
fi
release_game "$work/shot.fifo"
[ -z "$written" ] || exit 1
grep -q "could not be read" "$work/stderr" || { cat "$work/stderr" >&2; fail "the unreadable record was not told"; }

# Nothing of turnip tester's changed, nor the record, which still names
# Anna; her music was saved in her folder.
others() { echo "$1" | grep -v 'profile2/\|^profile2 '; }
[ "$(others "$(snapshot)")" = "$(others "$before")" ] ||
  { diff <(others "$before") <(others "$(snapshot)") >&2; fail "files outside Anna's folder changed"; }
expect_profile "$savetool" "$work" anna.dump "after the run" "slot 1" "name Anna" "music_volume 0" "music_on 0"
echo "with the record unreadable nothing was written until Anna was picked, and she played in her own folder"
