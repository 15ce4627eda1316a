#!/usr/bin/env bash
# Builds the pixel code for arm64, where Android devices run its NEON path,
# and runs its check under qemu.
#
#   check_arm64.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source=$1 work=$2
mkdir -p "$work"
aarch64-linux-gnu-g++ -O2 -std=c++17 -static -Wall -Wextra -Werror -I"$source" -I"$source/tests" \
  "$source/tests/arm64/PremultiplyCheck.cpp" "$source/pixels/PixelRows.cpp" "$source/pixels/AlphaChanges.cpp" \
  "$source/compose/AreaSums.cpp" -o "$work/premultiply-check"
qemu-aarch64 "$work/premultiply-check"
