#!/usr/bin/env bash
# Packs the desktop jar: the classes, the shrinker rules, our licence and
# notice, libwebp's licence and patent grant and giflib's licence (which every
# binary copy of them must carry), and each native library, stripped of debug
# sections, in the folder that the library loader itself names for its system
# and processor (NativeLibrary.platformOf), under the name the JVM looks for
# there (libtessary.so, tessary.dll), so that the two never disagree. The
# debug symbols go to SYMBOLS_DIR/PLATFORM/NAME.debug, for crash reports.
#
#   pack-desktop-jar.sh OUT_JAR CLASSES_JAR RULES SOURCE_DIR WEBP_SOURCE_DIR GIF_SOURCE_DIR SYMBOLS_DIR
#                       LIBRARY:SYSTEM:PROCESSOR:STRIP...
set -euo pipefail
out=$1 classes=$2 rules=$3 source=$4 webp=$5 gif=$6 symbols=$7
shift 7
rm -rf "$symbols"
here=$(cd "$(dirname "$0")" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/META-INF/proguard"
cp "$rules" "$stage/META-INF/proguard/tessary.pro"
mkdir -p "$stage/META-INF/libwebp" "$stage/META-INF/giflib"
cp "$source/LICENSE" "$source/NOTICE" "$stage/META-INF/"
cp "$webp/COPYING" "$webp/PATENTS" "$stage/META-INF/libwebp/"
cp "$gif/COPYING" "$stage/META-INF/giflib/"
for native in "$@"; do
  IFS=: read -r library system processor strip <<<"$native"
  platform=$(java -cp "$classes" "$here/PlatformName.java" "$system" "$processor")
  name=libtessary.so
  [[ $system == Windows ]] && name=tessary.dll
  mkdir -p "$stage/META-INF/native/$platform" "$symbols/$platform"
  "${strip%strip}objcopy" --only-keep-debug "$library" "$symbols/$platform/$name.debug"
  # Only what loading and linking need is shipped: the JNI entry points stay
  # in the dynamic symbols (the exports, in a DLL), the rest of the symbol
  # table goes to the symbols zip with the debug sections, found again by
  # the debug link.
  "$strip" --strip-unneeded -o "$stage/META-INF/native/$platform/$name" "$library"
  "${strip%strip}objcopy" --add-gnu-debuglink="$symbols/$platform/$name.debug" \
    "$stage/META-INF/native/$platform/$name"
done
cp "$classes" "$out"
jar --update --file "$out" -C "$stage" META-INF
