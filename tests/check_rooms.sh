#!/usr/bin/env bash
# The library's rooms include only the rooms below them (CONTRIBUTING.md has
# the map): every project include names its room, only jni/ sees <jni.h>,
# pixels/ knows no frames, and the encoders and the GIF converter know
# nothing of decoding or composing.
#
#   check_rooms.sh SOURCE_DIR
set -euo pipefail
cd "$1"

declare -A may_include=(
  [log]=""
  [pixels]="log"
  [compose]="pixels log"
  [decode]="compose pixels log"
  [encode]="pixels log"
  [gif]="encode pixels log"
  [files]="log"
  [jni]="decode compose encode gif files pixels log"
)

broken=0
for room in "${!may_include[@]}"; do
  for file in "$room"/*.h "$room"/*.cpp; do
    [[ -e $file ]] || continue
    if [[ $room != jni ]] && grep -q '#include <jni\.h>' "$file"; then
      echo "$file: includes <jni.h>, which only jni/ may"
      broken=1
    fi
    while IFS= read -r included; do
      target=${included%%/*}
      if [[ $included != */* ]]; then
        echo "$file: \"$included\" does not name its room"
        broken=1
      elif [[ $target != "$room" && " ${may_include[$room]} " != *" $target "* ]]; then
        echo "$file: includes \"$included\"; $room/ may include only: ${may_include[$room]:-nothing}"
        broken=1
      fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
  done
done
((broken == 0)) && echo "every include keeps to the map of rooms"
exit "$broken"
