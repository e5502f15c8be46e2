#!/usr/bin/env bash
# The whole program on a private X server (Xvfb), ended the ways a desktop
# ends programs:
#
#   display_gone.sh CASE PIBWREN DATA_FOLDER WORK_FOLDER
#
#   display_lost     the X server is killed while the game runs (its splash):
#                    the game says in one line that the display went away and
#                    ends within seconds with status 1
#   compositor_lost  the same with the game on Wayland, on a Weston compositor
#                    (drawing into a window of the X server), which is killed
#   box_term      SIGTERM while the box "Progress cannot be saved" is up (the
#   box_int       save folder's global/ is a file): the box goes and the game
#                 ends within seconds the usual way, status 0 and its start-up
#                 record at "shutdown"; likewise SIGINT
#   crash_term    SIGTERM once the game has faulted (SIGSEGV) and its crash
#   crash_int     box writes the dump or is up: box and game end within
#                 seconds, the game with the status of a crash (255); likewise
#                 SIGINT
#
# Each time the game leaves no process behind, its save folder's locks are
# free, no save is half-written, and the next start runs and quits normally.
# Exit 77 (skipped) without Xvfb (or Weston, for Wayland) or when no OpenGL
# context can be made here.
set -u
case_name=$1 exe=$(realpath "$2") data=$3 work=$4
rm -rf "$work"
mkdir -p "$work/data" "$work/config"
saves="$work/data/Quorrin/Pibwren"
record="$work/config/Quorrin/Games/Pibwren/startupstate"

fail() { echo "$case_name: $*" >&2; exit 1; }

command -v Xvfb >/dev/null || { echo "skipped: no Xvfb" >&2; exit 77; }
. "$(dirname "$(realpath "$0")")/waiting.sh"
start_xvfb

export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" SDL_AUDIODRIVER=dummy
# The game in the background on the X server (or the Wayland display named
# by $2), driven by SCRIPT, in a session of its own that every process it
# starts shares. It takes SIGINT, SIGTERM and SIGPIPE as a game started from
# a desktop does, whatever this script inherited.
start_game() {
  local video=(DISPLAY=":$number" SDL_VIDEODRIVER=x11)
  [ -z "${2:-}" ] || video=(-u DISPLAY WAYLAND_DISPLAY="$2" SDL_VIDEODRIVER=wayland)
  (cd "$data" && QX_INPUT_SCRIPT="$1" exec env --default-signal=INT,TERM,PIPE "${video[@]}" \
     setsid "$exe" --visualeffects 1 --width 800 --height 600) \
    2>"$work/stderr" &
  game=$!
}

children() { processes_with 4 "$1"; }

# The game's end: within seconds ($process_end at most), with status $1.
expect_end() {
  wait_until "$process_end" game_ended ||
    { stop_stuck_game; cat "$work/stderr" >&2; fail "still running after $process_end s"; }
  wait "$game"; status=$?
  [ "$status" -eq "$1" ] || { cat "$work/stderr" >&2; fail "ended with status $status, not $1"; }
}

skip_without_opengl() {
  if grep -q "Direct3D" "$work/stderr"; then
    cat "$work/stderr" >&2
    echo "skipped: no OpenGL context can be made here" >&2
    exit 77
  fi
}

# Nothing left of the game: no process of its session, the locks free, no
# side file, and a start on the same folders that runs 30 frames and quits.
expect_nothing_left() {
  local lock
  # One still ending (a box's process) is given the time to.
  wait_until "$process_end" none_left || fail "processes of the game are left: $(game_processes)"
  for lock in "$saves/running.lock" "$saves/cloud/running.lock"; do
    [ ! -e "$lock" ] || flock -n "$lock" true || fail "$lock is still locked"
  done
  find "$saves" -name '*.new' -o -name '*.tmp' -o -name '*-tmp' | grep . && fail "half-written files are left"
  printf '30 quit\n600 timeout\n' >"$work/next_run.txt"
  (cd "$data" && SDL_VIDEODRIVER=offscreen QX_INPUT_SCRIPT="$work/next_run.txt" \
     exec "$exe" --visualeffects 1 --width 800 --height 600) 2>"$work/next.stderr" ||
    { cat "$work/next.stderr" >&2; fail "the next start ended with status $?"; }
}

case "$case_name" in
  display_lost | compositor_lost)
    display=":$number" display_server=$server wayland=
    if [ "$case_name" = compositor_lost ]; then
      command -v weston >/dev/null || { echo "skipped: no Weston" >&2; exit 77; }
      export XDG_RUNTIME_DIR="$work/runtime"
      mkdir -m 700 "$XDG_RUNTIME_DIR"
      display=pibwren-test
      DISPLAY=":$number" weston --backend=x11-backend.so --socket="$display" --idle-time=0 --use-pixman \
        --width=1024 --height=768 >"$work/weston.log" 2>&1 &
      display_server=$! wayland=$display
      trap 'kill -KILL $display_server $server 2>/dev/null' EXIT
      wait_until 120 test -S "$XDG_RUNTIME_DIR/$display" || { cat "$work/weston.log" >&2; fail "Weston did not start in two minutes"; }
    fi
    printf '40 screenshot %s\n3000 timeout\n' "$work/menu.bmp" >"$work/run.txt"
    start_game "$work/run.txt" "$wayland"
    drawn() { [ -s "$work/menu.bmp" ] || game_ended; }
    wait_until 120 drawn
    [ -s "$work/menu.bmp" ] || { game_ended && skip_without_opengl; stop_stuck_game; cat "$work/stderr" >&2; fail "no picture"; }
    kill -KILL "$display_server"
    expect_end 1
    # Alone on X11; on Wayland after what the window decorations' library says.
    expected="Pibwren: the display $display went away (its server ended, or the connection to it broke); the game ends"
    [ "$(tail -n 1 "$work/stderr")" = "$expected" ] && [ "$(grep -c "went away" "$work/stderr")" = 1 ] &&
      { [ "$case_name" = compositor_lost ] || [ "$(wc -l <"$work/stderr")" = 1 ]; } ||
      { printf 'wanted:\n%s\ngot:\n' "$expected" >&2; cat "$work/stderr" >&2; fail "not the one line"; }
    expect_nothing_left
    echo "the game ended with status 1 when its display went away, saying so once, and left nothing behind"
    ;;
  box_term | box_int)
    signal=${case_name#box_}
    mkdir -p "$saves/cloud/savedata"
    : >"$saves/cloud/savedata/global"
    printf '3000 timeout\n' >"$work/run.txt"
    start_game "$work/run.txt"
    # The box's text goes to standard error as the box goes up. SDL's start
    # may run a short-lived child of its own (dbus-launch) before that.
    box_shown() { grep -q "Progress cannot be saved" "$work/stderr" && [ -n "$(children "$game")" ]; }
    box_up() { box_shown || game_ended; }
    wait_until 120 box_up
    box_shown || { game_ended && skip_without_opengl; stop_stuck_game; cat "$work/stderr" >&2; fail "no save box"; }
    box=$(children "$game")
    kill "-${signal^^}" "$game"
    expect_end 0
    ! kill -0 "$box" 2>/dev/null || fail "the box's process is left"
    [ "$(od -An -t u1 -j 20 -N 1 "$record" | tr -d ' ')" = 6 ] || fail "the start-up record is not at shutdown"
    rm "$saves/cloud/savedata/global"
    expect_nothing_left
    echo "SIG${signal^^} with the box up ended the box and the game the usual way, leaving nothing behind"
    ;;
  crash_term | crash_int)
    signal=${case_name#crash_}
    export TMPDIR="$work/tmp"
    mkdir -p "$TMPDIR"
    printf '40 screenshot %s\n3000 timeout\n' "$work/menu.bmp" >"$work/run.txt"
    start_game "$work/run.txt"
    drawn() { [ -s "$work/menu.bmp" ] || game_ended; }
    wait_until 120 drawn
    [ -s "$work/menu.bmp" ] || { game_ended && skip_without_opengl; stop_stuck_game; cat "$work/stderr" >&2; fail "no picture"; }
    kill -SEGV "$game"
    # The crash box reads the game and writes its dump, then shows the box.
    box_started() { { grep -q "Fatal Error" "$work/stderr" && [ -n "$(children "$game")" ]; } || game_ended; }
    wait_until 30 box_started
    game_ended && { cat "$work/stderr" >&2; fail "the game ended before its crash box"; }
    box=$(children "$game")
    dumped() { compgen -G "$TMPDIR/Pibwren/*.dmp" >/dev/null; }
    wait_until 60 dumped || fail "no dump"
    kill "-${signal^^}" "$game"
    expect_end 255
    ! kill -0 "$box" 2>/dev/null || fail "the crash box's process is left"
    expect_nothing_left
    echo "SIG${signal^^} after a fault ended the crash box and the game with status 255, leaving nothing behind"
    ;;
  *) fail "unknown case" ;;
esac
