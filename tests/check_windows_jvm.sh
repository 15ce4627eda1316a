#!/usr/bin/env bash
# The JVM's tests that matter for a port, on Windows' own JVM under Wine: the
# desktop jar as it ships (its tessary.dll copied out and loaded), the tool's
# jar, and the test classes named, through JUnit's console launcher.
#
#   check_windows_jvm.sh WINDOWS_JAVA_HOME DESKTOP_JAR CLI_JAR PICOCLI_JAR TESTS_JAR JUNIT_JAR FIXTURES VERSION CLASS...
set -euo pipefail
java_home=$1 desktop=$2 cli=$3 picocli=$4 tests=$5 junit=$6 fixtures=$7 version=$8
shift 8
here=$(cd "$(dirname "$0")" && pwd)
if [[ ! -f $java_home/bin/java.exe ]]; then
  echo "no Windows JVM in $java_home: run scripts/setup --tests" >&2
  exit 1
fi
# Wine shows the build machine's files on drive Z:.
windows() { echo "Z:$1"; }
# One JVM a class, as on Linux: the process-wide counts (decoders alive,
# native memory) are each class's own. Wine's warning that it has no process
# group affinity is its own, not the test's.
failed=0
for class in "$@"; do
  echo "== $class"
  "$here/wine-run" "$java_home/bin/java.exe" -Xcheck:jni -Djava.awt.headless=true \
    "-Dtessary.fixtures=$(windows "$fixtures")" "-Dtessary.version=$version" \
    "-Dtessary.classpath=$(windows "$desktop");$(windows "$tests")" \
    "-Dtessary.cli.classpath=$(windows "$desktop");$(windows "$cli");$(windows "$picocli")" \
    -jar "$(windows "$junit")" --disable-banner --disable-ansi-colors --details=tree --fail-if-no-tests \
    --class-path "$(windows "$desktop");$(windows "$cli");$(windows "$picocli");$(windows "$tests")" \
    --select-class "com.brackwell.tessary.$class" 2>&1 | grep -v "process group affinity" || failed=1
done
((failed == 0)) && echo "the JVM's tests pass on Windows' JVM"
