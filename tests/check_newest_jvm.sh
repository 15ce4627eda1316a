#!/usr/bin/env bash
# The desktop jar and the tool on the newest JVM this machine has, Java 24 or
# later, where native code loaded without a grant is warned about (and, with
# --illegal-native-access=deny, refused). With access granted, on the class
# path to ALL-UNNAMED and on the module path by the jar's module name, the
# library decodes, encodes and serves ImageIO as on this machine's own JVM,
# with nothing on stderr; without a grant it is refused, which shows the check
# sees what it checks. The tool's runnable jar (its manifest grants access)
# and the launcher at the top of the repository stay quiet too.
#
#   check_newest_jvm.sh DESKTOP_JAR CLI_RUNNABLE_JAR LAUNCHER IMAGE SMOKE_SOURCE FETCHED_JDK WORK_DIR
set -euo pipefail
jar=$1 cli=$2 launcher=$3 image=$4 smoke=$5 fetched=$6 work=$7
fail() { echo "FAILED: $*"; exit 1; }

# The newest JDK by its release file: the machine's, or the one setup fetched.
java_home="" newest=0
for home in /usr/lib/jvm/*/ "$fetched"/; do
  major=$(sed -n 's/^JAVA_VERSION="\([0-9]*\).*/\1/p' "$home/release" 2>/dev/null || true)
  if [[ -x $home/bin/java ]] && ((${major:-0} > newest)); then
    java_home=$home newest=$major
  fi
done
((newest >= 24)) || fail "no JVM of Java 24 or later here (scripts/setup --tests fetches one)"
java=$java_home/bin/java
echo "Java $newest at $java_home"

rm -rf "$work" && mkdir -p "$work"
javac -Xlint:all -Werror --release 17 -cp "$jar" -d "$work/classes" "$smoke"
expected=$(env -u LD_LIBRARY_PATH java -cp "$work/classes:$jar" NativeAccessSmoke "$image")
grep -q "encoded and decoded back 2 frames" <<<"$expected" || fail "the smoke test on this machine's JVM: $expected"

# Runs the newest JVM with native access denied unless granted; stderr apart.
newest_java() { env -u LD_LIBRARY_PATH -u JDK_JAVA_OPTIONS "$java" --illegal-native-access=deny "$@" 2>"$work/stderr"; }
quietly() {
  local what=$1 output
  shift
  output=$(newest_java "$@") || fail "$what: status $?: $(cat "$work/stderr")"
  [[ ! -s $work/stderr ]] || fail "$what writes to stderr: $(cat "$work/stderr")"
  echo "$what: ${output%%$'\n'*}"
  printf '%s' "$output" >"$work/stdout"
}

quietly "class path, ALL-UNNAMED granted" --enable-native-access=ALL-UNNAMED -cp "$work/classes:$jar" \
  NativeAccessSmoke "$image"
[[ $(cat "$work/stdout") == "$expected" ]] || fail "the class path prints otherwise: $(cat "$work/stdout")"
quietly "module path, com.brackwell.tessary granted" --enable-native-access=com.brackwell.tessary \
  --module-path "$jar" --add-modules com.brackwell.tessary -cp "$work/classes" NativeAccessSmoke "$image"
[[ $(cat "$work/stdout") == "$expected" ]] || fail "the module path prints otherwise: $(cat "$work/stdout")"
if newest_java -cp "$work/classes:$jar" NativeAccessSmoke "$image" >/dev/null; then
  fail "the library loaded with native access denied: the check cannot see a missing grant"
fi
grep -q IllegalCallerException "$work/stderr" || fail "refused otherwise than expected: $(cat "$work/stderr")"

quietly "the tool's jar" -jar "$cli" info "$image"
grep -q "frames" "$work/stdout" || fail "the tool's jar prints: $(cat "$work/stdout")"
PATH=$java_home/bin:$PATH "$launcher" info "$image" >"$work/stdout" 2>"$work/stderr" \
  || fail "the launcher: $(cat "$work/stderr")"
[[ ! -s $work/stderr ]] || fail "the launcher writes to stderr on Java $newest: $(cat "$work/stderr")"
echo "Java $newest runs the library quietly with access granted"
