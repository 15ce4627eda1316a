#!/usr/bin/env bash
# Lays the released artifacts out as a Maven repository folder:
# com/brackwell/tessary/ARTIFACT/VERSION/ARTIFACT-VERSION{.jar,.pom,-sources.jar,-javadoc.jar}
# with their SHA-1 sums, for the desktop jar and the Android jar (and the AAR
# beside it, ARTIFACT-VERSION.aar); beside them
# our licence and notice, libwebp's licence and patent grant, giflib's
# licence, the tool as a
# runnable jar (tessary-cli-VERSION.jar) and the natives' debug symbols
# (tessary-VERSION-native-symbols.zip).
#
#   pack.sh REPOSITORY VERSION DESKTOP_JAR ANDROID_JAR DESKTOP_POM ANDROID_POM JAVADOC_DIR SOURCE_DIR
#           WEBP_SOURCE_DIR GIF_SOURCE_DIR CLI_JAR SYMBOLS_DIR AAR
set -euo pipefail
repository=$1 version=$2 desktop=$3 android=$4 desktop_pom=$5 android_pom=$6 javadoc=$7 sources=$8 webp=$9
gif=${10} cli=${11} symbols=${12} aar=${13}
rm -rf "$repository"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

jar --create --file "$work/sources.jar" -C "$sources/src" . -C "$sources/desktop" . -C "$sources/play" . \
  -C "$sources/host" . -C "$sources/imageio" com -C "$sources/swing" .
jar --create --file "$work/android-sources.jar" -C "$sources/src" . -C "$sources/play" . -C "$sources/android" com
jar --create --file "$work/javadoc.jar" -C "$javadoc" .

place() {
  local artifact=$1 jar=$2 pom=$3 sources_jar=$4 aar=${5:-}
  local folder=$repository/com/brackwell/tessary/$artifact/$version
  mkdir -p "$folder"
  cp "$jar" "$folder/$artifact-$version.jar"
  [[ -z $aar ]] || cp "$aar" "$folder/$artifact-$version.aar"
  cp "$pom" "$folder/$artifact-$version.pom"
  cp "$sources_jar" "$folder/$artifact-$version-sources.jar"
  cp "$work/javadoc.jar" "$folder/$artifact-$version-javadoc.jar"
  for file in "$folder"/*; do sha1sum "$file" | cut -d' ' -f1 >"$file.sha1"; done
}
place tessary "$desktop" "$desktop_pom" "$work/sources.jar"
place tessary-android "$android" "$android_pom" "$work/android-sources.jar" "$aar"
cp "$sources/../LICENSE" "$sources/../NOTICE" "$repository/"
cp "$webp/COPYING" "$repository/libwebp-COPYING"
cp "$webp/PATENTS" "$repository/libwebp-PATENTS"
cp "$gif/COPYING" "$repository/giflib-COPYING"
cp "$cli" "$repository/tessary-cli-$version.jar"
jar --create --no-manifest --file "$repository/tessary-$version-native-symbols.zip" -C "$symbols" .
echo "release: $repository"
