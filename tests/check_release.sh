#!/usr/bin/env bash
# A build tool takes the released artifacts: Debian's Maven compiles a small
# project outside Tessary against the repository folder the build laid out,
# with its own packaged plugins and file:// repositories only (nothing is
# fetched), and the program runs with the resolved class path and nothing
# else (no java.library.path). Every released jar that carries a native
# library carries libwebp's licence and patent grant and giflib's licence,
# and the folder holds them beside the artifacts.
#
#   check_release.sh REPOSITORY VERSION IMAGE WORK_DIR
set -euo pipefail
repository=$1 version=$2 image=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work"
for notice in LICENSE NOTICE libwebp-COPYING libwebp-PATENTS giflib-COPYING; do
  [[ -s $repository/$notice ]] || { echo "FAILED: the release folder lacks $notice"; exit 1; }
done
# The tool runs with java -jar alone, and the natives' symbols are kept.
tool=$(env -u LD_LIBRARY_PATH java -jar "$repository/tessary-cli-$version.jar" --version)
grep -q "^tessary $version" <<<"$tool" || { echo "FAILED: the released tool does not run with java -jar: $tool"; exit 1; }
symbols=$(jar tf "$repository/tessary-$version-native-symbols.zip")
for debug in linux-x86_64/libtessary.so.debug windows-x86_64/tessary.dll.debug; do
  grep -q "$debug" <<<"$symbols" || { echo "FAILED: the release lacks the natives' symbols $debug"; exit 1; }
done
# The released natives are stripped of every symbol that loading does not
# need; their symbol tables are in the zip.
natives=$(mktemp -d)
(cd "$natives" && jar xf "$repository/com/brackwell/tessary/tessary/$version/tessary-$version.jar" META-INF/native)
while IFS= read -r native; do
  # Read whole before matching: grep -q leaves early, and under pipefail the
  # reader's broken pipe would fail a match that succeeded.
  sections=$(readelf -SW "$native")
  symbols=$(readelf -W --dyn-syms "$native")
  if grep -q '\.symtab' <<<"$sections"; then echo "FAILED: $native keeps its symbol table"; exit 1; fi
  grep -q Java_com_brackwell_tessary_Tessary_initialize <<<"$symbols" \
    || { echo "FAILED: $native lost its JNI entry points"; exit 1; }
done < <(find "$natives" -name '*.so')
# The Windows library needs nothing a Windows machine lacks: it imports
# system DLLs alone (the C++ and threads runtimes are linked in), and exports
# the JNI entry points.
windows=$natives/META-INF/native/windows-x86_64/tessary.dll
[[ -f $windows ]] || { echo "FAILED: the desktop jar lacks windows-x86_64/tessary.dll"; exit 1; }
pe=$(x86_64-w64-mingw32-objdump -p "$windows")
imports=$(sed -n 's/^\s*DLL Name: //p' <<<"$pe" | tr '[:upper:]' '[:lower:]' | sort -u)
system_dlls='^(kernel32|msvcrt|ntdll|user32|advapi32|bcrypt|ws2_32|api-ms-win-[a-z0-9-]+)\.dll$'
others=$(grep -vE "$system_dlls" <<<"$imports" || true)
[[ -z $others && -n $imports ]] || { echo "FAILED: tessary.dll imports $(tr '\n' ' ' <<<"$others")"; exit 1; }
for entry in JNI_OnLoad Java_com_brackwell_tessary_Tessary_initialize Java_com_brackwell_tessary_AnimationEncoder_nativeCreate; do
  grep -qE "\] $entry\$" <<<"$pe" || { echo "FAILED: tessary.dll does not export $entry"; exit 1; }
done
if x86_64-w64-mingw32-objdump -h "$windows" | grep -q '\.debug_'; then
  echo "FAILED: tessary.dll keeps its debug sections"; exit 1
fi
rm -rf "$natives"
# One version everywhere: the change log's newest entry is this release.
changes=$(grep -m1 '^## ' "$here/../CHANGELOG.md")
[[ $changes == "## $version"* ]] || { echo "FAILED: the change log's newest entry is '$changes', not $version"; exit 1; }
# A Maven repository lists each artifact's versions.
for artifact in tessary tessary-android; do
  metadata=$repository/com/brackwell/tessary/$artifact/maven-metadata.xml
  grep -q "<version>$version</version>" "$metadata" 2>/dev/null \
    || { echo "FAILED: $metadata does not list $version"; exit 1; }
  [[ $(sha1sum "$metadata" | cut -d' ' -f1) == $(cat "$metadata.sha1") ]] || { echo "FAILED: $metadata.sha1"; exit 1; }
done
# The Android jar's Javadoc documents the Android jar: its Drawable, none of
# the desktop's ImageIO plugins or host stand-ins.
android_doc=$(jar tf "$repository/com/brackwell/tessary/tessary-android/$version/tessary-android-$version-javadoc.jar")
grep -q 'com/brackwell/tessary/android/AnimatedWebPDrawable.html' <<<"$android_doc" \
  || { echo "FAILED: the Android Javadoc lacks the Drawable"; exit 1; }
if grep -qE 'imageio/|/host/|swing/' <<<"$android_doc"; then
  echo "FAILED: the Android Javadoc documents desktop classes"; exit 1
fi
while IFS= read -r jar; do
  entries=$(jar tf "$jar")
  grep -q '\.so$' <<<"$entries" || continue
  for notice in META-INF/libwebp/COPYING META-INF/libwebp/PATENTS META-INF/giflib/COPYING; do
    grep -qx "$notice" <<<"$entries" || { echo "FAILED: $jar carries a native library without $notice"; exit 1; }
  done
done < <(find "$repository" -name '*.jar')
cp -r "$here/release/consumer/." "$work/"
cat >"$work/settings.xml" <<XML
<settings>
  <localRepository>$work/local-repository</localRepository>
  <mirrors>
    <mirror><id>debian</id><mirrorOf>*,!tessary</mirrorOf><url>file:///usr/share/maven-repo</url></mirror>
  </mirrors>
  <profiles>
    <profile>
      <id>tessary</id>
      <repositories>
        <repository><id>tessary</id><url>file://$repository</url></repository>
      </repositories>
    </profile>
  </profiles>
  <activeProfiles><activeProfile>tessary</activeProfile></activeProfiles>
</settings>
XML
cd "$work"
mvn -B -q -s settings.xml -Dtessary.version="$version" compile \
  org.apache.maven.plugins:maven-dependency-plugin:3.5.0:build-classpath -Dmdep.outputFile=classpath.txt
classpath=$(cat classpath.txt)
grep -q "tessary-$version.jar" <<<"$classpath" || { echo "FAILED: tessary-$version.jar not resolved: $classpath"; exit 1; }
env -u LD_LIBRARY_PATH java -cp "target/classes:$classpath" Consumer "$image"
