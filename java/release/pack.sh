#!/usr/bin/env bash
# Lays the released artifacts out as a Maven repository folder:
# com/brackwell/tessary/ARTIFACT/VERSION/ARTIFACT-VERSION{.jar,.pom,-sources.jar,-javadoc.jar}
# with their SHA-1 sums and each artifact's maven-metadata.xml, for the desktop jar and the Android jar (and the AAR
# beside it, ARTIFACT-VERSION.aar); beside them
# our licence and notice, libwebp's licence and patent grant, giflib's
# licence, the tool as a
# runnable jar (tessary-cli-VERSION.jar) and the natives' debug symbols
# (tessary-VERSION-native-symbols.zip).
#
#   pack.sh REPOSITORY VERSION DESKTOP_JAR ANDROID_JAR DESKTOP_POM ANDROID_POM JAVADOC_DIR SOURCE_DIR
#           WEBP_SOURCE_DIR GIF_SOURCE_DIR CLI_JAR SYMBOLS_DIR AAR ANDROID_JAVADOC_DIR
set -euo pipefail
repository=$1 version=$2 desktop=$3 android=$4 desktop_pom=$5 android_pom=$6 javadoc=$7 sources=$8 webp=$9
gif=${10} cli=${11} symbols=${12} aar=${13} android_javadoc=${14}
rm -rf "$repository"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

jar --create --file "$work/sources.jar" -C "$sources/src" . -C "$sources/desktop" . -C "$sources/play" . \
  -C "$sources/host" . -C "$sources/imageio" com -C "$sources/swing" .
jar --create --file "$work/android-sources.jar" -C "$sources/src" . -C "$sources/play" . -C "$sources/android" com
jar --create --file "$work/javadoc.jar" -C "$javadoc" .
jar --create --file "$work/android-javadoc.jar" -C "$android_javadoc" .

place() {
  local artifact=$1 jar=$2 pom=$3 sources_jar=$4 javadoc_jar=$5 aar=${6:-}
  local folder=$repository/com/brackwell/tessary/$artifact/$version
  mkdir -p "$folder"
  cp "$jar" "$folder/$artifact-$version.jar"
  [[ -z $aar ]] || cp "$aar" "$folder/$artifact-$version.aar"
  cp "$pom" "$folder/$artifact-$version.pom"
  cp "$sources_jar" "$folder/$artifact-$version-sources.jar"
  cp "$javadoc_jar" "$folder/$artifact-$version-javadoc.jar"
  # What a repository manager writes beside the versions, so that version
  # ranges and LATEST resolve against the folder.
  cat >"$folder/../maven-metadata.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<metadata>
  <groupId>com.brackwell.tessary</groupId>
  <artifactId>$artifact</artifactId>
  <versioning>
    <latest>$version</latest>
    <release>$version</release>
    <versions>
      <version>$version</version>
    </versions>
    <lastUpdated>$stamp</lastUpdated>
  </versioning>
</metadata>
XML
  for file in "$folder"/* "$folder/../maven-metadata.xml"; do sha1sum "$file" | cut -d' ' -f1 >"$file.sha1"; done
}
# The source tree's last commit time where there is one, so that the same
# sources make the same folder.
stamp=$(date -u -d "@${SOURCE_DATE_EPOCH:-$(git -C "$sources" log -1 --format=%ct 2>/dev/null || date +%s)}" +%Y%m%d%H%M%S)
place tessary "$desktop" "$desktop_pom" "$work/sources.jar" "$work/javadoc.jar"
place tessary-android "$android" "$android_pom" "$work/android-sources.jar" "$work/android-javadoc.jar" "$aar"
cp "$sources/../LICENSE" "$sources/../NOTICE" "$repository/"
cp "$webp/COPYING" "$repository/libwebp-COPYING"
cp "$webp/PATENTS" "$repository/libwebp-PATENTS"
cp "$gif/COPYING" "$repository/giflib-COPYING"
cp "$cli" "$repository/tessary-cli-$version.jar"
jar --create --no-manifest --file "$repository/tessary-$version-native-symbols.zip" -C "$symbols" .
echo "release: $repository"
