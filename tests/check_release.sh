#!/usr/bin/env bash
# A build tool takes the released artifacts: Debian's Maven compiles a small
# project outside Tessary against the repository folder the build laid out,
# with its own packaged plugins and file:// repositories only (nothing is
# fetched), and the program runs with the resolved class path and nothing
# else (no java.library.path).
#
#   check_release.sh REPOSITORY VERSION IMAGE WORK_DIR
set -euo pipefail
repository=$1 version=$2 image=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work"
cp -r "$here/release/consumer/." "$work/"
cat >"$work/settings.xml" <<XML
<settings>
  <localRepository>$work/local-repository</localRepository>
  <mirrors>
    <mirror><id>debian</id><mirrorOf>*,!tessary</mirrorOf><url>file:///usr/share/maven-repo</url></mirror>
  </mirrors>
  <profiles>
    <profile>
      <id>tessary</id>
      <repositories>
        <repository><id>tessary</id><url>file://$repository</url></repository>
      </repositories>
    </profile>
  </profiles>
  <activeProfiles><activeProfile>tessary</activeProfile></activeProfiles>
</settings>
XML
cd "$work"
mvn -B -q -s settings.xml -Dtessary.version="$version" compile \
  org.apache.maven.plugins:maven-dependency-plugin:3.5.0:build-classpath -Dmdep.outputFile=classpath.txt
classpath=$(cat classpath.txt)
grep -q "tessary-$version.jar" <<<"$classpath" || { echo "FAILED: tessary-$version.jar not resolved: $classpath"; exit 1; }
env -u LD_LIBRARY_PATH java -cp "target/classes:$classpath" Consumer "$image"
