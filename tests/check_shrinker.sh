#!/usr/bin/env bash
# A release build shrinks and obfuscates the app together with its libraries.
# Debian's ProGuard does that here to a small program plus the desktop jar,
# with the keep rules the jar ships (META-INF/proguard/tessary.pro), and the
# shrunk program must still decode every frame exactly. Without the rules the
# same build must fail, which shows that the rules are what keeps it working.
#
#   check_shrinker.sh DESKTOP_JAR FIXTURE_DIR WORK_DIR
set -euo pipefail
jar=$1 fixtures=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work/run" && mkdir -p "$work/run"
cd "$work/run"

# Made once per build folder (it takes a few seconds), and again when the
# program that makes it changes.
[[ $work/jdk-library.jar -nt $here/shrink/JdkAsLibraryJar.java ]] \
  || java "$here/shrink/JdkAsLibraryJar.java" "$work/jdk-library.jar"
javac -Xlint:all -Werror --release 11 -cp "$jar" -d classes "$here/shrink/ShrunkDecode.java"
jar --create --file program.jar -C classes .
jar --extract --file "$jar" META-INF/proguard/tessary.pro

shrink() {
  local out=$1 rules=$2
  cat >"$out.pro" <<PRO
-injars program.jar
-injars $jar
-outjars $out
-libraryjars $work/jdk-library.jar
-keep public class ShrunkDecode { public static void main(java.lang.String[]); }
-dontnote
$rules
PRO
  proguard "@$out.pro" >"$out.log" 2>&1 || { cat "$out.log"; exit 1; }
}
run() { java -Xcheck:jni -cp "$1" ShrunkDecode "$fixtures" 2>&1; }

shrink with-rules.jar "-include META-INF/proguard/tessary.pro"
if jar tf with-rules.jar | grep -q '^com/brackwell/tessary/NativeLibrary.class$'; then
  echo "FAILED: nothing was obfuscated"; exit 1
fi
kept=$(run with-rules.jar)
echo "with the shipped rules: $kept"
grep -q "^4 frames identical, the last ending at 280 ms$" <<<"$kept" || { echo "FAILED"; exit 1; }

shrink without-rules.jar ""
broken=$(run without-rules.jar || true)
echo "without them: $(grep -m1 -E 'Error|Exception' <<<"$broken")"
if grep -q "frames identical" <<<"$broken"; then
  echo "FAILED: the shrunk program works without the rules, so the test shows nothing"; exit 1
fi
