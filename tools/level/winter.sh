#!/usr/bin/env bash
# Dresses the Forest Falls levels for winter. Every NAME.level below
# maps/ForestFalls and maps/bonus/ForestFalls gets its twin, with its
# solution, in the _snow folder beside: the same level on the winter tile set
# with the winter tile animations. Then every level, summer and winter, gets
# its scenery file written by tools/scenery/scenery.sh.
#   tools/level/winter.sh [DATA_DIR]     (default: data)
set -euo pipefail
data=${1:-data}
for folder in maps/ForestFalls maps/bonus/ForestFalls; do
  [[ -d "$data/$folder" ]] || continue
  snow="$data/${folder}_snow"
  mkdir -p "$snow"
  for level in "$data/$folder"/*.level; do
    name=$(basename "$level" .level)
    sed -e 's|^animations "forestfalls.xml"$|animations "forestfalls_snow.xml"|' \
        -e 's|^layer "forestfalls/tileset.png"$|layer "forestfalls/tileset_snow.png"|' \
        -e '1s|^# Forest Falls|# Forest Falls in winter|' \
        "$level" > "$snow/$name.level"
    if [[ -f "$data/$folder/$name.solution" ]]; then
      cp "$data/$folder/$name.solution" "$snow/$name.solution"
    fi
  done
done
bash "$(dirname "$0")/../scenery/scenery.sh" "$data"
