#!/usr/bin/env bash
# Every whole program in the README and the pages of docs/ beside it (a Java
# block that declares a public class) compiles against the desktop jar, as a
# reader would paste it.
#
#   check_readme.sh README DESKTOP_JAR WORK_DIR
set -euo pipefail
readme=$1 jar=$2 work=$3
rm -rf "$work" && mkdir -p "$work/blocks" "$work/classes"
pages=("$readme" "$(dirname "$readme")"/docs/*.md)
page=0
for markdown in "${pages[@]}"; do
  page=$((page + 1))
  awk -v dir="$work/blocks" -v page="$page" '/^```java$/ {inside = 1; n++; next} /^```$/ {inside = 0}
    inside {print > (dir "/page" page "-block" n ".java")}' "$markdown"
done
count=0
for block in "$work"/blocks/*.java; do
  name=$(sed -n 's/^public class \([A-Za-z0-9_]*\).*/\1/p' "$block" | head -1)
  [[ -n $name ]] || continue
  mkdir -p "$work/src/$count"
  cp "$block" "$work/src/$count/$name.java"
  count=$((count + 1))
done
((count > 0)) || { echo "FAILED: no whole program in $readme"; exit 1; }
javac -Xlint:all -Werror -cp "$jar" -d "$work/classes" "$work"/src/*/*.java
echo "$count programs of the README compile"
