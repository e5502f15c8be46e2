#!/usr/bin/env bash
# leveltool's command line on a sample level source: it compiles, dumps back
# to a source that compiles to the same bytes (compressed and stored), and a
# level without four tile layers compiles with a warning. Every shipped source
# makes the same round trip in the level file tests, in one process.
#   leveltool.sh LEVELTOOL DATA_SOURCE_DIR
set -euo pipefail
tool=$1 data=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

count=0
while IFS= read -r source; do
  for form in "" --stored; do
    "$tool" compile $form "$source" "$scratch/a.piblevel"
    "$tool" dump $form "$scratch/a.piblevel" "$scratch/a.level"
    "$tool" compile $form "$scratch/a.level" "$scratch/b.piblevel"
    cmp -s "$scratch/a.piblevel" "$scratch/b.piblevel" || { echo "$source$form: dump does not compile back" >&2; exit 1; }
  done
  count=$((count + 1))
done < <(find "$data" -name '*.level' | sort | head -n 1)
[ "$count" -gt 0 ] || { echo "no level sources below $data" >&2; exit 1; }

printf 'piblevel\nsize 1 1\nlayer "t"\nlegend . 0\n.\n' > "$scratch/one.level"
"$tool" compile "$scratch/one.level" "$scratch/one.piblevel" 2> "$scratch/err"
grep -q "warning: 1 tile layers; the game draws four" "$scratch/err" || { cat "$scratch/err" >&2; exit 1; }
if "$tool" dump "$scratch/one.level" >/dev/null 2>&1; then
  echo "a source was dumped as a level file" >&2; exit 1
fi
echo "leveltool: $count source round-trips"
