# Sourced by the whole-program tests that watch a started game ($game, its
# process id).

# How many seconds a process may take to end once told to: a sanitized one
# checks its heap for leaks as it exits (each leak of the system's libraries
# matched against the suppressions), which on two cores shared with busy
# loops took over thirty seconds. A process that hangs still shows.
process_end=60

# Waits up to $1 seconds until the command given after it succeeds, however
# long each look takes.
wait_until() {
  local end=$((SECONDS + $1))
  shift
  while [ "$SECONDS" -lt "$end" ]; do "$@" && return 0; sleep 0.1; done
  "$@"
}

game_ended() { ! kill -0 "$game" 2>/dev/null; }

# Starts the test's own X server (Xvfb): sets server (its process) and number
# (its display's), and ends it with the test. Xvfb is there: one that does
# not come up is a failure, not a skip.
start_xvfb() {
  exec 5< <(exec Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null)
  server=$!
  read -r -t 120 -u 5 number || { echo "Xvfb did not start in two minutes" >&2; kill -KILL $server 2>/dev/null; exit 1; }
  trap 'kill -KILL $server 2>/dev/null' EXIT
}

# Sets magic to the first two bytes of a picture that process $2 writes into
# the pipe open on descriptor 3, waiting up to $1 seconds while it runs. A
# read that times out between the two bytes (a busy machine) keeps the first
# and reads on for the second.
read_magic() {
  local end=$((SECONDS + $1)) part
  magic=
  while [ "${#magic}" -lt 2 ] && [ "$SECONDS" -lt "$end" ]; do
    part=
    read -r -N $((2 - ${#magic})) -t 1 -u 3 part
    magic+=$part
    [ "${#magic}" -lt 2 ] && ! kill -0 "$2" 2>/dev/null && break
  done
  return 0
}

# The processes whose field $1 of /proc/PID/stat (4: parent, 6: session)
# is $2; with "running" after them, but for those that have ended and wait
# to be collected. The name in field 2 holds no space here.
processes_with() {
  local stat fields
  for stat in /proc/[0-9]*/stat; do
    { read -r -a fields <"$stat"; } 2>/dev/null || continue
    [ "${fields[$(($1 - 1))]}" = "$2" ] || continue
    [ "${3:-}" = running ] && [ "${fields[2]}" = Z ] && continue
    echo "${fields[0]}"
  done
}

# The running processes of the game's session (it leads one of its own).
game_processes() { processes_with 6 "$game" running; }
none_left() { [ -z "$(game_processes)" ]; }

# Ends a game that did not get where it should: first, where gdb is at hand,
# the stacks of the threads of the game and of the processes it started (a
# crash box, a box's own process) go to standard error, to tell a hang from
# a slow start.
stop_stuck_game() {
  local pid task fields
  if command -v gdb >/dev/null && ! game_ended; then
    for pid in $(game_processes); do
      echo "the threads of process $pid ($(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)) when it was stopped:" >&2
      # The kernel's view first: a thread runnable but never run is starved,
      # not hung; gdb may not get to stop it at all.
      for task in /proc/"$pid"/task/*; do
        { read -r -a fields <"$task/stat"; } 2>/dev/null || continue
        echo "  thread ${fields[0]}: state ${fields[2]}, $((fields[13] + fields[14])) ticks run, waiting in $(cat "$task/wchan" 2>/dev/null)" >&2
      done
      # A gdb still waiting for a thread to stop ignores the first signal.
      timeout -k 5 60 gdb -batch -nx -p "$pid" -ex "thread apply all bt 30" </dev/null 2>&1 | grep -E '^(Thread|#)' >&2
    done
  fi
  kill -KILL "$game"
}
