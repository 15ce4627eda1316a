#!/usr/bin/env bash
# The jars as a Java developer takes them. A program outside the project, with
# nothing but the desktop jar on its class path (no java.library.path, no
# LD_LIBRARY_PATH), decodes and encodes; the library property wins over every
# other place; a jar without the library fails with one error that names the
# places tried; the Android jar is exactly the public API, the player, its
# Drawable and its rules (without the desktop's host stand-ins, ImageIO
# plugins and Swing icon), and the AAR holds that jar as its classes, a
# manifest that asks for API 23, the keep rules and the licences.
#
#   check_jars.sh DESKTOP_JAR CLASSES_ONLY_JAR ANDROID_JAR AAR LIBRARY EXAMPLES_DIR IMAGE
set -euo pipefail
desktop=$1 classes_only=$2 android=$3 aar=$4 library=$5 examples=$6 image=$7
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
# The Android jar was compiled against API 23's platform jar alone, which
# proves the level; its classes are Java 8's (major version 52).
major=$(unzip -p "$android" com/brackwell/tessary/Tessary.class | od -An -j6 -N2 -tu1 | awk '{print $1 * 256 + $2}')
[[ $major -eq 52 ]] || fail "the Android jar's classes are of class file version $major, not Java 8's 52"
echo "$entries"
grep -q -E '^android/|\.so$' <<<"$entries" && fail "the Android jar holds host classes or a library"
grep -qx "META-INF/proguard/tessary.pro" <<<"$entries" || fail "the Android jar lacks its rules"
# Named classes: Java 8's javac adds numbered ones of its own (a private
# constructor reached from a nested class) where Java 11's does not.
named() { grep '\.class$' | grep -v -E '\$[0-9]+\.class$' | sort; }
diff <(grep -v '^com/brackwell/tessary/android/' <<<"$entries" | named) \
  <(jar tf "$classes_only" | grep -v -E '^(android|com/brackwell/tessary/(host|imageio|swing))/' | named) \
  || fail "the Android jar is not exactly the public API"
grep -qx 'com/brackwell/tessary/android/AnimatedWebPDrawable.class' <<<"$entries" || fail "the Android jar lacks the Drawable"

aar_entries=$(jar tf "$aar")
for entry in classes.jar AndroidManifest.xml proguard.txt R.txt META-INF/LICENSE META-INF/NOTICE \
  META-INF/libwebp/COPYING META-INF/libwebp/PATENTS META-INF/giflib/COPYING; do
  grep -qx "$entry" <<<"$aar_entries" || fail "the AAR lacks $entry"
done
grep -q -E '^(jni|lib)/|\.so$' <<<"$aar_entries" && fail "the AAR holds native libraries"
unzip -p "$aar" classes.jar | cmp -s - "$android" || fail "the AAR's classes.jar is not the Android jar"
unzip -p "$aar" AndroidManifest.xml | grep -q 'android:minSdkVersion="23"' || fail "the AAR's manifest does not ask for API 23"
unzip -p "$aar" proguard.txt | grep -q 'com.brackwell.tessary.Tessary' || fail "the AAR's keep rules are missing"
echo "jars as expected"
