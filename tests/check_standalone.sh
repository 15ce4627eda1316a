#!/usr/bin/env bash
# A program outside the project needs only the jar and the shared library:
# both are copied to an empty folder, and the examples are built and run
# there, one decoding an animation and one encoding a bitmap.
set -euo pipefail
jar=$1 library=$2 examples=$3 image=$4
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$jar" "$library" "$examples"/*.java "$dir"
cd "$dir"
javac -Xlint:all -Werror -cp "$(basename "$jar")" -d classes *.java
run() { java -Xcheck:jni -Djava.library.path=. -cp "classes:$(basename "$jar")" "$@" 2>&1; }

decoded=$(run DecodeExample "$image")
echo "$decoded"
grep -q "frame 4: 24x16, ends at 280 ms" <<<"$decoded"

encoded=$(run EncodeExample out.webp)
echo "$encoded"
[[ $(head -c 4 out.webp) == RIFF && $(tail -c +9 out.webp | head -c 4) == WEBP ]]
grep -q "encoded $(stat -c %s out.webp) bytes" <<<"$encoded"
