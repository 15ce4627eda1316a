#!/usr/bin/env bash
# The documentation holds together: every relative link in the README and in
# docs/ names a file of the repository (anchors aside), and the API
# documentation this build made has its overview and a description of every
# package.
#
#   check_docs.sh SOURCE_DIR API_DOC_DIR
set -euo pipefail
source=$1 api=$2
failures=0
for page in "$source/README.md" "$source"/docs/*.md; do
  while IFS= read -r target; do
    path=${target%%#*}
    [[ -z $path || $path == *://* || $path == mailto:* ]] && continue
    if [[ ! -e "$(dirname "$page")/$path" ]]; then
      echo "FAILED: ${page#"$source"/} links to $target, which is not there"
      failures=$((failures + 1))
    fi
  done < <(grep -o '\](\([^)]*\))' "$page" | sed 's/^](\(.*\))$/\1/')
done
grep -q "Where to start" "$api/index.html" || { echo "FAILED: the API documentation has no overview"; failures=$((failures + 1)); }
while IFS= read -r summary; do
  if ! grep -q 'class="block"' "$summary"; then
    echo "FAILED: ${summary#"$api"/} has no description"
    failures=$((failures + 1))
  fi
done < <(find "$api" -name package-summary.html)
((failures == 0)) && echo "the documentation's links and packages hold"
