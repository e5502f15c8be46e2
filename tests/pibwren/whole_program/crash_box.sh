#!/usr/bin/env bash
# The crash box of the whole program, answered by a player on a private X
# server (Xvfb) with no window manager, the game full screen (as it starts by
# default) with the pointer held in its window:
#
#   crash_box.sh CASE PIBWREN DATA_FOLDER WORK_FOLDER FAULT_AT_CONTEXT
#
#   click    SIGSEGV in play, then a click on the box's OK button (XTest)
#   return   the same, answered with the Return key
#   early    a fault right after the game's window is made, as its OpenGL
#            context is being made (FAULT_AT_CONTEXT, a library preloaded
#            into the game), answered with the Return key
#
# The game's window goes with the fault (the display drops it, and its hold
# on the pointer), the box answers, and the game ends within seconds with
# status 255, its dump written, the crash's text on standard error once and
# no process left. Exit 77 (skipped) without Xvfb, xdotool or xwininfo, or
# when no OpenGL context can be made.
set -u
case_name=$1 exe=$(realpath "$2") data=$3 work=$4 fault_at_context=$(realpath "$5")
rm -rf "$work"
mkdir -p "$work/data" "$work/config" "$work/tmp"

fail() { echo "$case_name: $*" >&2; exit 1; }

for tool in Xvfb xdotool xwininfo; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool" >&2; exit 77; }
done
. "$(dirname "$(realpath "$0")")/waiting.sh"
start_xvfb
export DISPLAY=":$number"

# The top-level windows: "ID "NAME": (CLASS) WxH+X+Y +ABSX+ABSY" each.
# Each call to the X server has a limit, so that a server that stops
# answering fails the test with the game's stacks instead of holding it.
windows() { timeout 10 xwininfo -root -children 2>/dev/null | grep -E '^ +0x'; }

printf '40 screenshot %s\n100000 timeout\n' "$work/play.bmp" >"$work/run.txt"
# The early fault's library, preloaded after the sanitizers' own.
early=()
[ "$case_name" != early ] ||
  early=(LD_PRELOAD="$fault_at_context" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0")
(cd "$data" && XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp" \
   SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy QX_INPUT_SCRIPT="$work/run.txt" \
   exec setsid env "${early[@]}" "$exe" --visualeffects 1 --testlevel testlevels/testlab_test --testworld 5) \
  2>"$work/stderr" &
game=$!
if [ "$case_name" != early ]; then
  in_play() { [ -s "$work/play.bmp" ] || game_ended; }
  wait_until 120 in_play
  if ! [ -s "$work/play.bmp" ]; then
    game_ended && grep -q "Direct3D" "$work/stderr" && { echo "skipped: no OpenGL context can be made here" >&2; exit 77; }
    stop_stuck_game; cat "$work/stderr" >&2; fail "not in play"
  fi
  windows | grep -q '"Pibwren".* 1024x768+0+0 ' || { windows >&2; fail "the game is not full screen"; }
  kill -SEGV "$game"
fi

box_up() { windows | grep -q '"Fatal Error"' || game_ended; }
wait_until 120 box_up
box=$(windows | grep '"Fatal Error"' | sed -E 's/^ +//')
[ -n "$box" ] || { stop_stuck_game; cat "$work/stderr" >&2; fail "no crash box"; }
! windows | grep -q '"Pibwren"' || { windows >&2; fail "the game's window stays with the box"; }
# SDL's box: its one button centred, its middle 26 pixels above the bottom.
read -r width height x y < <(sed -E 's/.* ([0-9]+)x([0-9]+)[-+0-9]+ +\+(-?[0-9]+)\+(-?[0-9]+)$/\1 \2 \3 \4/' <<<"$box")
sleep 0.3 # drawn
case "$case_name" in
  click) timeout 10 xdotool mousemove $((x + width / 2)) $((y + height - 26)) click 1 ;;
  return | early)
    # With no window manager, the box takes the keyboard focus itself.
    focused() { [ "$(timeout 10 xdotool getwindowfocus 2>/dev/null)" = "$((${box%% *}))" ]; }
    wait_until 5 focused || { stop_stuck_game; fail "the box has no keyboard focus"; }
    timeout 10 xdotool key Return
    ;;
  *) fail "unknown case" ;;
esac
# The crash box, then the game, end: the box's leak check at its end takes
# seconds on a busy machine.
wait_until "$process_end" game_ended || { stop_stuck_game; cat "$work/stderr" >&2; fail "the box did not answer"; }
wait "$game"; status=$?
[ "$status" -eq 255 ] || { cat "$work/stderr" >&2; fail "ended with status $status, not 255"; }
compgen -G "$work/tmp/Pibwren/*.dmp" >/dev/null || fail "no dump"
said=$(grep -c "^Fatal Error: " "$work/stderr")
[ "$said" -eq 1 ] || { cat "$work/stderr" >&2; fail "the crash's text is on standard error $said times, not once"; }
wait_until "$process_end" none_left || fail "processes of the game are left: $(game_processes)"
echo "full screen, the crash box answered ($case_name) and the game ended with status 255"
