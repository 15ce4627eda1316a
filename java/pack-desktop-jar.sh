#!/usr/bin/env bash
# Packs the desktop jar: the classes, the shrinker rules, and each native
# library, stripped of debug sections, in the folder that the library loader
# itself names for its processor (NativeLibrary.platformOf), so that the two
# never disagree.
#
#   pack-desktop-jar.sh OUT_JAR CLASSES_JAR RULES LIBRARY:PROCESSOR:STRIP...
set -euo pipefail
out=$1 classes=$2 rules=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/META-INF/proguard"
cp "$rules" "$stage/META-INF/proguard/tessary.pro"
for native in "$@"; do
  IFS=: read -r library processor strip <<<"$native"
  platform=$(java -cp "$classes" "$here/PlatformName.java" Linux "$processor")
  mkdir -p "$stage/META-INF/native/$platform"
  "$strip" --strip-debug -o "$stage/META-INF/native/$platform/libtessary.so" "$library"
done
cp "$classes" "$out"
jar --update --file "$out" -C "$stage" META-INF
