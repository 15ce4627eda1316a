#!/usr/bin/env bash
# Checks what the shared library shows the outside: only JNI entry points of
# Tessary (and, off Android, of the host log stand-in) are exported, and every
# LOAD segment is aligned for 16 KB pages.
set -euo pipefail
library=$1
status=0

exports=$(nm -D --defined-only "$library" | awk '{print $3}')
unexpected=$(grep -v -E '^Java_com_brackwell_tessary_(Tessary|host_HostLog)_' <<<"$exports" || true)
if [[ -n "$unexpected" ]]; then
  echo "unexpected exports:"; echo "$unexpected"; status=1
fi
for method in checkWebPVersion initialize hasNextFrame nextFrame release; do
  grep -qx "Java_com_brackwell_tessary_Tessary_$method" <<<"$exports" || { echo "missing export: $method"; status=1; }
done

alignments=$(readelf -lW "$library" | awk '$1 == "LOAD" {print $NF}')
if grep -v -x '0x4000' <<<"$alignments"; then
  echo "LOAD segments not aligned to 16 KB pages"; status=1
fi
[[ $status -eq 0 ]] && echo "exports and page alignment as expected"
exit $status
