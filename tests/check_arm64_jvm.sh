#!/usr/bin/env bash
# The desktop jar on an arm64 JVM, the closest this machine gets to a phone's
# processor: Debian's arm64 JDK under qemu-user, with nothing but the jar on
# its class path. The examples decode, decode into a bitmap (NEON
# premultiplying) and encode; what they print must be what they print on this
# machine's own JVM, and the arm64 encoder's file must decode here.
#
#   check_arm64_jvm.sh DESKTOP_JAR EXAMPLES_DIR IMAGE WORK_DIR
set -euo pipefail
jar=$1 examples=$2 image=$3 work=$4
arm64_java=/usr/lib/jvm/java-17-openjdk-arm64/bin/java
[[ -x $arm64_java ]] || { echo "FAILED: no arm64 JDK at $arm64_java (scripts/setup --tests installs it)"; exit 1; }
rm -rf "$work" && mkdir -p "$work/tmp"
cd "$work"
javac -Xlint:all -Werror -cp "$jar" -d classes "$examples"/*.java
fail() { echo "FAILED: $*"; exit 1; }
on_arm64() { env -u LD_LIBRARY_PATH qemu-aarch64 "$arm64_java" -Xcheck:jni -Djava.io.tmpdir="$work/tmp" -cp "classes:$jar" "$@" 2>&1; }
on_host() { env -u LD_LIBRARY_PATH java -Xcheck:jni -Djava.io.tmpdir="$work/tmp" -cp "classes:$jar" "$@" 2>&1; }

[[ $(on_arm64 -XshowSettings:properties -version | grep "os.arch") == *aarch64* ]] || fail "the JVM is not arm64"
for example in DecodeExample BitmapExample; do
  arm64=$(on_arm64 "$example" "$image")
  echo "$arm64"
  [[ $arm64 == "$(on_host "$example" "$image")" ]] || fail "$example prints otherwise on arm64"
done
grep -q "bitmap frame 4 ends at 280 ms" <<<"$arm64" || fail "decoding into a bitmap on arm64"

on_arm64 EncodeExample arm64.webp
decoded=$(on_host DecodeExample arm64.webp)
grep -q "frame 1: 64x48" <<<"$decoded" || fail "the arm64 encoder's file does not decode here: $decoded"
[[ -z $(ls -A "$work/tmp") ]] || fail "extracted library left behind"
echo "arm64 JVM as expected"
