#!/usr/bin/env bash
# Starts of the whole program as people start a program they have just
# built, by its path from wherever they are:
#
#   start_where.sh CASE PIBWREN WORK_FOLDER
#
#   no_display  no DISPLAY, WAYLAND_DISPLAY or SDL_VIDEODRIVER (a terminal
#               over ssh): one line saying there is no display, naming both
#               variables, status 1, and the save folders stay untouched
#   from_root   started from / : the game finds the data folder beside the
#               program, reaches its frames and ends with status 0, no data
#               file missing
#   no_data     a link to the program where no data folder lies beside it,
#               started from a folder without data: one line saying where it
#               looked and how to start the game, status 1, no save touched
#
# Exit 77 (skipped) when no OpenGL context can be made here.
set -u
case_name=$1 exe=$2 work=$3
rm -rf "$work"
mkdir -p "$work/saves/data" "$work/saves/config" "$work/empty"
export XDG_DATA_HOME="$work/saves/data" XDG_CONFIG_HOME="$work/saves/config"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"

fail() { echo "$case_name: $*" >&2; exit 1; }

# Every file and folder below the save folders with its size and time.
snapshot() { find "$work/saves" -printf '%p %y %s %T@ %m\n' | sort; }

# A start that must end by itself before its first frames (one that gets
# there ends at frame 60 with status 124); sets status, standard error in FILE.
printf '60 timeout\n' >"$work/no_frames.txt"
start_refused() {
  local folder=$1 file=$2
  shift 2
  before=$(snapshot)
  (cd "$folder" && QX_INPUT_SCRIPT="$work/no_frames.txt" exec timeout 60 "$@") 2>"$file"
  status=$?
  [ "$(snapshot)" = "$before" ] || fail "the start touched the save folders: $(find "$work/saves")"
  [ "$status" -eq 1 ] || { cat "$file" >&2; fail "ended with status $status, not 1"; }
}

case "$case_name" in
  no_display)
    start_refused "$work/empty" "$work/stderr" env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$exe"
    grep -qxF "Pibwren: there is no display to open the game's window on (DISPLAY is not set, WAYLAND_DISPLAY is not set); start the game in a desktop session, where DISPLAY or WAYLAND_DISPLAY names the display" "$work/stderr" ||
      { cat "$work/stderr" >&2; fail "not the message"; }
    echo "without a display: the message, status 1, no save touched"
    ;;
  from_root)
    printf '30 quit\n900 timeout\n' >"$work/run.txt"
    (cd / && SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}" QX_INPUT_SCRIPT="$work/run.txt" \
      exec timeout 120 "$exe" --visualeffects 1 --width 800 --height 600) 2>"$work/stderr"
    status=$?
    if grep -q "Direct3D" "$work/stderr"; then
      cat "$work/stderr" >&2
      echo "skipped: no OpenGL context can be made here" >&2
      exit 77
    fi
    [ "$status" -eq 0 ] || { cat "$work/stderr" >&2; fail "ended with status $status"; }
    if grep -q "data file" "$work/stderr"; then cat "$work/stderr" >&2; fail "data files were missed"; fi
    echo "started from /: ran from the data folder beside the program"
    ;;
  no_data)
    mkdir -p "$work/game/bin"
    ln "$exe" "$work/game/bin/pibwren" 2>/dev/null || cp "$exe" "$work/game/bin/pibwren" || fail "cannot place the program"
    start_refused "$work/empty" "$work/stderr" env SDL_VIDEODRIVER=offscreen "$work/game/bin/pibwren"
    expected="Pibwren: found no game data (config/config.bcfg) in the working folder $work/empty nor in $work/game/data beside the program; start the game with script/play in its source folder, or from its data folder (cd $work/game/data && $work/game/bin/pibwren)"
    [ "$(cat "$work/stderr")" = "$expected" ] || { printf 'wanted:\n%s\ngot:\n' "$expected" >&2; cat "$work/stderr" >&2; fail "not the message"; }
    echo "without data: where it looked and how to start it, status 1, no save touched"
    ;;
  *) echo "usage: $0 no_display|from_root|no_data PIBWREN WORK_FOLDER" >&2; exit 2 ;;
esac
