#!/usr/bin/env bash
# The README's sample session is what the tool prints today: each "$ " line of
# the first shell block is run in a fresh folder with the samples, and every
# line shown after it (those with "..." stand for several and are skipped)
# must come out, in order.
#
#   check_readme_session.sh README SAMPLES_DIR WORK_DIR CLASS_PATH
set -euo pipefail
readme=$1 samples=$2 work=$3 classpath=$4
rm -rf "$work" && mkdir -p "$work" && cp -r "$samples" "$work/samples"
cd "$work"
# The first block fenced by a bare ``` (the others name their language).
session=$(awk '/^```/ { if (!inside) { inside = 1; plain = ($0 == "```"); next }
                       inside = 0; if (plain) exit; next }
               inside && plain' "$readme")
[[ $session == *'$ '* ]] || { echo "FAILED: no session in $readme"; exit 1; }
tessary() { java -Djava.awt.headless=true -cp "$classpath" com.brackwell.tessary.cli.TessaryCli "$@"; }
failures=0
command="" expected=()
check() {
  [[ -n $command ]] || return 0
  local actual
  actual=$(eval "${command/#.\/tessary/tessary}" 2>&1) || { echo "FAILED: $command"; failures=$((failures + 1)); return; }
  local rest=$actual shown
  for shown in "${expected[@]}"; do
    [[ $shown == *...* ]] && continue
    if [[ $rest != *"$shown"* ]]; then
      echo "FAILED: $command printed no '$shown':"; echo "$actual"; failures=$((failures + 1)); return
    fi
    rest=${rest#*"$shown"}
  done
}
while IFS= read -r line; do
  if [[ $line == '$ '* ]]; then
    check
    command=${line#'$ '} expected=()
  else
    expected+=("$line")
  fi
done <<<"$session"
check
((failures == 0)) && echo "the README's session is what the tool prints"
