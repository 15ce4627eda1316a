#!/usr/bin/env bash
# The desktop jar on Debian 11 for real: inside the Debian 11 root that
# built its libraries, with that system's own Java 11 and nothing but the
# jar on the class path, the examples decode, decode into a bitmap and
# encode. What they print, and the file they encode, must be what this
# machine's JVM gives with the same jar. (A lossy file from this build's own
# library may differ in a few bytes: libwebp's encoder compiled by another
# compiler.) Needs root (a chroot in a mount namespace of its own, so that
# nothing stays mounted).
#
#   check_debian11_jvm.sh DESKTOP_JAR EXAMPLES_DIR IMAGE ROOT WORK_DIR
set -euo pipefail
jar=$1 examples=$2 image=$3 root=$4 work=$5
fail() { echo "FAILED: $*"; exit 1; }
[[ $(id -u) -eq 0 ]] || fail "a chroot into $root needs root"
[[ -x $root/usr/bin/java ]] || fail "no Java in $root (scripts/baseline-root makes it)"

# The run's files inside the root, where its JVM sees them as /tessary-check.
inside=$root/tessary-check
rm -rf "$work" "$inside" && mkdir -p "$work" "$inside/tmp"
trap 'rm -rf "$inside"' EXIT
javac -Xlint:all -Werror --release 11 -cp "$jar" -d "$inside/classes" "$examples"/*.java
cp "$jar" "$inside/tessary.jar"
cp "$image" "$inside/image.webp"

on_debian11() {
  unshare --mount --pid --fork --mount-proc="$root/proc" chroot "$root" /usr/bin/java -Xcheck:jni \
    -Djava.io.tmpdir=/tessary-check/tmp -cp /tessary-check/classes:/tessary-check/tessary.jar "$@" 2>&1
}
on_host() { env -u LD_LIBRARY_PATH java -Xcheck:jni -Djava.io.tmpdir="$work" -cp "$inside/classes:$jar" "$@" 2>&1; }

version=$(on_debian11 -XshowSettings:properties -version | grep -E 'java.version =|os.name =') || true
echo "$version"
grep -q 'java.version = 11' <<<"$version" || fail "not Debian 11's Java 11: $version"
for example in DecodeExample BitmapExample; do
  debian11=$(on_debian11 "$example" /tessary-check/image.webp)
  echo "$debian11"
  [[ $debian11 == "$(on_host "$example" "$inside/image.webp")" ]] || fail "$example prints otherwise on Debian 11"
done
on_debian11 EncodeExample /tessary-check/debian11.webp
on_host EncodeExample "$work/host.webp" >/dev/null
cmp "$inside/debian11.webp" "$work/host.webp" || fail "the encoded files differ"
[[ -z $(ls -A "$inside/tmp") ]] || fail "extracted library left behind"
echo "Debian 11 JVM as expected"
