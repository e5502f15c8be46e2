#!/usr/bin/env bash
# Dresses the Forest Falls levels for winter. Every NAME.level below
# maps/ForestFalls and maps/bonus/ForestFalls gets its twin, with its
# solution, in the _snow folder beside: the same level on the winter tile set
# with the winter tile animations. Each level, summer and winter, gets the
# season's scenery (a copy of the world's scenery source) unless it has its own.
#   tools/level/winter.sh [DATA_DIR]     (default: data)
set -euo pipefail
data=${1:-data}
summerScenery="$data/maps/ForestFalls/01_ForestFalls_shoebox.xml"
winterScenery="$data/maps/ForestFalls_snow/01_ForestFalls_shoebox.xml"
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
    [[ -f "$data/$folder/${name}_shoebox.xml" ]] || cp "$summerScenery" "$data/$folder/${name}_shoebox.xml"
    [[ -f "$snow/${name}_shoebox.xml" ]] || cp "$winterScenery" "$snow/${name}_shoebox.xml"
  done
done
