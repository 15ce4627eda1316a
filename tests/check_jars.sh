#!/usr/bin/env bash
# The jars as a Java developer takes them. A program outside the project, with
# nothing but the desktop jar on its class path (no java.library.path, no
# LD_LIBRARY_PATH), decodes and encodes; the library property wins over every
# other place; a jar without the library fails with one error that names the
# places tried; the Android jar is exactly the public API and its rules
# (without the desktop's host stand-ins and ImageIO plugins).
#
#   check_jars.sh DESKTOP_JAR CLASSES_ONLY_JAR ANDROID_JAR LIBRARY EXAMPLES_DIR IMAGE
set -euo pipefail
desktop=$1 classes_only=$2 android=$3 library=$4 examples=$5 image=$6
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$desktop" "$dir/tessary.jar"
cp "$classes_only" "$dir/no-library.jar"
cp "$examples"/*.java "$dir"
cd "$dir"
javac -Xlint:all -Werror -cp tessary.jar -d classes ./*.java
fail() { echo "FAILED: $*"; exit 1; }

# Extractions go to a private temporary folder of their own, removed at once.
export TMPDIR=$dir/tmp
mkdir "$TMPDIR"
run() { env -u LD_LIBRARY_PATH java -Xcheck:jni -Djava.io.tmpdir="$TMPDIR" "$@" 2>&1; }
decoded=$(run -cp classes:tessary.jar DecodeExample "$image")
echo "$decoded"
grep -q "frame 4: 24x16, ends at 280 ms" <<<"$decoded" || fail "decoding with only the jar"

into_bitmap=$(run -cp classes:tessary.jar BitmapExample "$image")
echo "$into_bitmap"
grep -q "bitmap frame 4 ends at 280 ms" <<<"$into_bitmap" || fail "decoding into a bitmap with only the jar"

encoded=$(run -cp classes:tessary.jar EncodeExample out.webp)
echo "$encoded"
[[ $(head -c 4 out.webp) == RIFF && $(tail -c +9 out.webp | head -c 4) == WEBP ]] || fail "encoded file"
grep -q "encoded $(stat -c %s out.webp) bytes" <<<"$encoded" || fail "encoding with only the jar"
[[ -z $(ls -A "$TMPDIR") ]] || fail "extracted library left behind: $(ls -A "$TMPDIR")"

# The property wins, even over a jar that carries the library.
wrong=$(run -Dcom.brackwell.tessary.library=/nonexistent/libtessary.so -cp classes:tessary.jar DecodeExample "$image" || true)
grep -q "UnsatisfiedLinkError: cannot load Tessary's native library from -Dcom.brackwell.tessary.library=/nonexistent/libtessary.so" <<<"$wrong" \
  || fail "a wrong library property: $wrong"
right=$(run -Dcom.brackwell.tessary.library="$library" -cp classes:no-library.jar DecodeExample "$image")
grep -q "frame 4: 24x16" <<<"$right" || fail "the library property: $right"

missing=$(run -cp classes:no-library.jar DecodeExample "$image" || true)
grep -q "UnsatisfiedLinkError: cannot load Tessary's native library; tried System.loadLibrary(\"tessary\"): .*; the copy inside the jar, /META-INF/native/linux-x86_64/libtessary.so: not in the jar" <<<"$missing" \
  || fail "a jar without the library: $missing"

# Our licence and notice in both jars; libwebp's licence and patent grant and
# giflib's licence in the one that carries the native library built from them.
desktop_entries=$(jar tf "$desktop")
for notice in META-INF/LICENSE META-INF/NOTICE META-INF/libwebp/COPYING META-INF/libwebp/PATENTS \
  META-INF/giflib/COPYING; do
  grep -qx "$notice" <<<"$desktop_entries" || fail "the desktop jar lacks $notice"
done
entries=$(jar tf "$android")
for notice in META-INF/LICENSE META-INF/NOTICE; do
  grep -qx "$notice" <<<"$entries" || fail "the Android jar lacks $notice"
done
# The Android jar keeps to API 21: none of the Java 8 and later members that
# Android gained after it, which javac reaches unless told otherwise (a
# ByteBuffer's covariant flip or limit, newKeySet, String.join, java.nio.file,
# java.util.stream, Path.of, List.of, ...).
# NativeLibrary$FromJar, the desktop's way of loading, never runs there.
classes=$(grep '\.class$' <<<"$entries" | grep -v 'NativeLibrary\$FromJar' | sed 's/\.class$//')
newer=$(javap -c -p -classpath "$android" $classes | grep -E -o \
  'Method java/nio/ByteBuffer\.(flip|limit|position|clear|mark|reset|rewind):\(I?\)Ljava/nio/ByteBuffer;|newKeySet|java/lang/String\.join|java/nio/file/Files\.|java/util/stream/|java/util/(List|Map|Set)\.of|Math\.floorMod|getOrDefault|computeIfAbsent|removeIf|java/util/Objects\.requireNonNullElse' \
  | sort -u || true)
[[ -z $newer ]] || fail "the Android jar calls members newer than API 21: $newer"
echo "$entries"
grep -q -E '^android/|\.so$' <<<"$entries" && fail "the Android jar holds host classes or a library"
grep -qx "META-INF/proguard/tessary.pro" <<<"$entries" || fail "the Android jar lacks its rules"
[[ $(grep -c '\.class$' <<<"$entries") -eq $(grep -c '\.class$' <<<"$(jar tf "$classes_only" | grep -v -E '^(android|com/brackwell/tessary/(host|imageio|swing))/')") ]] \
  || fail "the Android jar is not exactly the public API"
echo "jars as expected"
