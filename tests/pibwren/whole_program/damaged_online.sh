#!/usr/bin/env bash
# The whole program started on save folders whose online file FILE
# ("stats.json" or "online_settings.json") is damaged past what the JSON
# library accepts (nested 1,045 deep): the game must reach the main menu,
# leave from it with status 0 and keep the damaged file aside.
#
#   damaged_online.sh FILE PIBWREN DATA_FOLDER WORK_FOLDER
#
# Exit 77 (skipped) when no OpenGL context can be made here.
set -u
file=$1 exe=$2 data=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work/data/Quorrin/Pibwren" "$work/config"
damaged=$(head -c 1045 /dev/zero | tr '\0' '[')
printf '%s' "$damaged" > "$work/data/Quorrin/Pibwren/$file"
. "$here/run_game.sh"
run_game "$exe" "$data" "$work" "$here/damaged_online_run.txt" "$work/stderr" "the start on a damaged $file"
grep -q "online: .*$file is not a valid JSON object" "$work/stderr" ||
  { cat "$work/stderr" >&2; echo "no message about the damaged $file" >&2; exit 1; }
[ "$(cat "$work/data/Quorrin/Pibwren/$file.damaged")" = "$damaged" ] ||
  { echo "the damaged $file was not kept aside as $file.damaged" >&2; exit 1; }
echo "started on a damaged $file, left from the main menu with status 0"
