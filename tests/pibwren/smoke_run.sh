#!/usr/bin/env bash
# Starts the game headless, waits until its start-up record says "running",
# asks it to stop and checks that it ended cleanly with the record at
# "shutdown". Exit 77 (skipped) when no OpenGL context can be made here.
# Arguments after the program are passed to it.
set -u
exe=$1
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"
record="$XDG_CONFIG_HOME/Quorrin/Games/Pibwren/startupstate"
cd "$scratch"

step() { [ -f "$record" ] && od -An -t u1 -j 20 -N 1 "$record" | tr -d ' ' || echo none; }

# Ended by SIGTERM below, whatever this script inherited.
env --default-signal=INT,TERM,PIPE "$exe" "$@" 2>"$scratch/stderr" &
pid=$!
for _ in $(seq 1 400); do
  [ "$(step)" = 4 ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
if [ "$(step)" != 4 ]; then
  wait "$pid"; status=$?
  cat "$scratch/stderr" >&2
  if grep -q "Direct3D" "$scratch/stderr"; then
    echo "skipped: no OpenGL context can be made here" >&2
    exit 77
  fi
  echo "the game did not reach the running step (exit $status, step $(step))" >&2
  exit 1
fi
kill -TERM "$pid"
wait "$pid"; status=$?
cat "$scratch/stderr" >&2
[ "$status" -eq 0 ] || { echo "exit status $status" >&2; exit 1; }
[ "$(step)" = 6 ] || { echo "start-up record at step $(step), not 6" >&2; exit 1; }
echo "clean run: exit 0, start-up record at shutdown"
