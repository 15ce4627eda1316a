#!/usr/bin/env bash
# scripts/debian-source on a machine whose package sources name one mirror
# several times (a deb822 file, and sources.list with deb and deb-src lines
# of the same suites): it unpacks the source, and apt says nothing about
# repeats.
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/etc/sources.list.d"
cp /etc/apt/sources.list.d/*.sources "$work/etc/sources.list.d/" 2>/dev/null || true
{
  [[ -f /etc/apt/sources.list ]] && cat /etc/apt/sources.list
  # Every deb822 entry again as one-line deb and deb-src entries, a trailing
  # slash on the mirror for good measure.
  for sources in "$work"/etc/sources.list.d/*.sources; do
    [[ -e $sources ]] || continue
    awk '/^URIs:/ {uri = $2} /^Suites:/ {for (i = 2; i <= NF; i++) suites = suites " " $i}
         /^Components:/ {c = substr($0, 13)} /^$/ && uri != "" {n = split(suites, s, " "); for (i = 1; i <= n; i++) {print "deb " uri "/ " s[i] " " c; print "deb-src " uri " " s[i] " " c}; uri = ""; suites = ""}
         END {if (uri != "") {n = split(suites, s, " "); for (i = 1; i <= n; i++) {print "deb " uri "/ " s[i] " " c; print "deb-src " uri " " s[i] " " c}}}' "$sources"
  done
} >"$work/etc/sources.list"
TESSARY_APT_ETC="$work/etc" "$root/scripts/debian-source" giflib "$work/giflib" --installed libgif-dev \
  >"$work/out" 2>"$work/err"
if [[ -s $work/err ]]; then
  echo "debian-source wrote on stderr:" >&2
  cat "$work/err" >&2
  exit 1
fi
[[ -f $work/giflib/gif_lib.h ]] || { echo "no giflib source unpacked" >&2; exit 1; }
echo "debian-source: one entry per mirror, suite and component; nothing on stderr"
