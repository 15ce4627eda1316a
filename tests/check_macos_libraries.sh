#!/usr/bin/env bash
# The macOS libraries that Zig compiled, read as a Mac's loader would see
# them: Mach-O for the processor their folder names, linking the system's
# libSystem alone, and exporting what this machine's library exports (the
# JNI entry points) and nothing else of ours or of libwebp's; the C++
# runtime's operator new and delete are the one addition, as a Mac's own
# toolchain exports them too. They never run here, so no more is claimed.
#
#   check_macos_libraries.sh LINUX_LIBRARY MACOS_LIBRARY...
set -euo pipefail
linux=$1
shift
fail() { echo "FAILED: $*"; exit 1; }
# Mach-O names carry a leading underscore.
expected=$(nm -D --defined-only "$linux" | awk '{print "_" $3}' | grep -E '^_(Java_|JNI_)' | sort)
[[ -n $expected ]] || fail "no JNI entry points in $linux"
for library in "$@"; do
  [[ -f $library ]] || fail "no library $library"
  arch=$(basename "$(dirname "$library")")
  case $arch in
    macos-aarch64) cpu=ARM64 ;;
    macos-x86_64) cpu=X86_64 ;;
    *) fail "no processor known for $library" ;;
  esac
  header=$(llvm-objdump-14 --macho --private-header "$library")
  grep -q "MH_MAGIC_64 *$cpu .*DYLIB" <<<"$header" || fail "$library is no $cpu dylib: $header"
  used=$(llvm-objdump-14 --macho --dylibs-used "$library" | tail -n +3 | awk '{print $1}')
  [[ $used == /usr/lib/libSystem.B.dylib ]] || fail "$library links $(tr '\n' ' ' <<<"$used")"
  exported=$(llvm-nm-14 --extern-only --defined-only "$library" | awk '{print $3}' | sort)
  entries=$(grep -E '^_(Java_|JNI_)' <<<"$exported" || true)
  [[ $entries == "$expected" ]] || fail "$library exports other JNI entry points: $(diff <(echo "$expected") <(echo "$entries") || true)"
  others=$(grep -vE '^_(Java_|JNI_)|^__Z(nw|na|dl|da)|^(___dso_handle|__mh_dylib_header)$' <<<"$exported" || true)
  [[ -z $others ]] || fail "$library exports $(head -5 <<<"$others" | tr '\n' ' ')"
  echo "$arch: $(wc -l <<<"$entries") JNI entry points, libSystem alone"
done
echo "the macOS libraries compile and link as a Mac would load them"
