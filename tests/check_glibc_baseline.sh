#!/usr/bin/env bash
# Checks that every native library in a jar loads on glibc 2.31 (Debian 11,
# Ubuntu 20.04) and later: no symbol version newer than GLIBC_2.31, and no
# need of the system's C++ runtime (libstdc++, libgcc_s) at all.
#
#   check_glibc_baseline.sh JAR
set -euo pipefail
jar=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
libraries=$(unzip -Z1 "$jar" | grep '\.so$' || true)
[[ -n $libraries ]] || { echo "FAILED: no native library in $jar"; exit 1; }
for library in $libraries; do
  unzip -q -o "$jar" "$library" -d "$work"
  versions=$(objdump -T "$work/$library" | grep -o '(GLIBC[A-Z]*_[0-9.]*)\|(CXXABI[^)]*)' | tr -d '()' | sort -u)
  newest=$(grep '^GLIBC_' <<<"$versions" | sort -V | tail -n 1)
  if [[ $(printf '%s\n' GLIBC_2.31 "$newest" | sort -V | tail -n 1) != GLIBC_2.31 ]]; then
    echo "FAILED: $library needs $newest"; status=1
  fi
  if cxx=$(grep -v '^GLIBC_' <<<"$versions"); then
    echo "FAILED: $library needs the system's C++ runtime:" $cxx; status=1
  fi
  if readelf -dW "$work/$library" | grep NEEDED | grep -q -E 'libstdc\+\+|libgcc_s'; then
    echo "FAILED: $library links the system's C++ runtime"; status=1
  fi
  echo "$library: newest symbol version $newest"
done
[[ $status -eq 0 ]] && echo "every library loads on glibc 2.31"
exit $status
