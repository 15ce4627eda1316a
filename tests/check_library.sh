#!/usr/bin/env bash
# Checks what the shared library shows the outside: only JNI entry points of
# Tessary (and, off Android, of the host stand-ins) are exported, libwebp
# is inside it rather than needed from the system, and every LOAD segment is
# aligned for 16 KB pages.
set -euo pipefail
library=$1
status=0

exports=$(nm -D --defined-only "$library" | awk '{print $3}')
unexpected=$(grep -v -E '^(Java_(com_brackwell_tessary_(Tessary|StillEncoder|AnimationEncoder|GifConverter|ContainerEdit|Limits|Wire|host_HostLog)|android_graphics_Bitmap)_|JNI_OnLoad$)' <<<"$exports" || true)
if [[ -n "$unexpected" ]]; then
  echo "unexpected exports:"; echo "$unexpected"; status=1
fi
for method in checkWebPVersion initialize hasNextFrame nextFrame release encodeRGBA; do
  grep -qx "Java_com_brackwell_tessary_Tessary_$method" <<<"$exports" || { echo "missing export: $method"; status=1; }
done

# Needed at run time: the C and C++ runtimes, and (in sanitizer builds) the
# sanitizers' own; never libwebp.
needed=$(readelf -dW "$library" | awk '/NEEDED/ {gsub(/[][]/, "", $NF); print $NF}')
foreign=$(grep -v -E '^(libc|libm|libstdc\+\+|libgcc_s|ld-linux-x86-64|ld-linux-aarch64|libpthread|libdl|libasan|libubsan|libtsan)\.so' <<<"$needed" || true)
if [[ -n "$foreign" ]]; then
  echo "needs more than the C and C++ runtimes:"; echo "$foreign"; status=1
fi
if ldd "$library" | grep -q webp; then
  echo "libwebp is loaded from the system:"; ldd "$library"; status=1
fi
if nm -D "$library" | grep -q -E ' [TDB] WebP'; then
  echo "libwebp symbols are exported"; status=1
fi

alignments=$(readelf -lW "$library" | awk '$1 == "LOAD" {print $NF}')
if grep -v -x '0x4000' <<<"$alignments"; then
  echo "LOAD segments not aligned to 16 KB pages"; status=1
fi
[[ $status -eq 0 ]] && echo "exports, dependencies and page alignment as expected"
exit $status
