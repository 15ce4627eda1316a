#!/usr/bin/env bash
# Packs the command-line tool as one jar that runs with `java -jar` on any
# machine with Java 17: the desktop jar (API, host classes, natives,
# licences), the tool's classes and picocli's, with picocli's licence.
#
#   pack-cli-jar.sh OUT_JAR DESKTOP_JAR CLI_JAR PICOCLI_JAR PICOCLI_COPYRIGHT VERSION
set -euo pipefail
out=$1 desktop=$2 cli=$3 picocli=$4 picocli_copyright=$5 version=$6
stage=$(mktemp -d)
manifest=$(mktemp)
trap 'rm -rf "$stage" "$manifest"' EXIT
for jar in "$picocli" "$cli" "$desktop"; do
  (cd "$stage" && jar --extract --file "$jar")
done
rm -f "$stage/META-INF/MANIFEST.MF"
mkdir -p "$stage/META-INF/picocli"
cp "$picocli_copyright" "$stage/META-INF/picocli/copyright"
cat >"$manifest" <<MANIFEST
Main-Class: com.brackwell.tessary.cli.TessaryCli
Implementation-Title: Tessary
Implementation-Version: $version
Implementation-Vendor: Brackwell
Enable-Native-Access: ALL-UNNAMED
MANIFEST
rm -f "$out"
jar --create --file "$out" --manifest "$manifest" -C "$stage" .
