#!/usr/bin/env bash
# Packs the Android library archive: classes.jar (the Android jar's
# classes), AndroidManifest.xml with the minimum level, proguard.txt (the keep
# rules, which consumers' R8 applies), R.txt (no resources), and the licences
# of Tessary, libwebp and giflib, whose code the app's native build compiles.
#
#   pack-aar.sh OUT.aar ANDROID_JAR MANIFEST KEEP_RULES SOURCE_DIR WEBP_SOURCE GIF_SOURCE
set -euo pipefail
out=$1 android_jar=$2 manifest=$3 rules=$4 source=$5 webp=$6 gif=$7
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/META-INF/libwebp" "$stage/META-INF/giflib"
cp "$android_jar" "$stage/classes.jar"
cp "$manifest" "$stage/AndroidManifest.xml"
cp "$rules" "$stage/proguard.txt"
: >"$stage/R.txt"
cp "$source/LICENSE" "$source/NOTICE" "$stage/META-INF/"
cp "$webp/COPYING" "$webp/PATENTS" "$stage/META-INF/libwebp/"
cp "$gif/COPYING" "$stage/META-INF/giflib/"
rm -f "$out"
(cd "$stage" && jar --create --no-manifest --file "$out" .)
