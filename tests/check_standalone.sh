#!/usr/bin/env bash
# A program outside the project needs only the jar and the shared library:
# both are copied to an empty folder, and an example is built and run there.
set -euo pipefail
jar=$1 library=$2 example=$3 image=$4
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$jar" "$library" "$example" "$dir"
cd "$dir"
javac -cp "$(basename "$jar")" -d classes "$(basename "$example")"
output=$(java -Xcheck:jni -Djava.library.path=. -cp "classes:$(basename "$jar")" "$(basename "$example" .java)" "$image" 2>&1)
echo "$output"
grep -q "frame 4: 24x16, ends at 280 ms" <<<"$output"
