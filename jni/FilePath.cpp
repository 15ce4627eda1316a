/*
 * Converts a Java string's UTF-16 units to UTF-8 by hand, and tells whether the result is free of
 * NUL bytes.
 */
#include "jni/FilePath.h"

#include <algorithm>
#include <climits>

namespace {

// The longest path the system takes: PATH_MAX, or Windows' long form.
#ifdef _WIN32
constexpr jsize kLongestPath = 32767;
#else
constexpr jsize kLongestPath = PATH_MAX;
#endif

}  // namespace

std::optional<std::string> utf8PathOf(JNIEnv* env, jstring path) {
  // If the cut splits a surrogate pair, the high half left at the end becomes '?'.
  const jsize length = std::min<jsize>(env->GetStringLength(path), kLongestPath);
  std::u16string chars(static_cast<size_t>(length), u'\0');
  env->GetStringRegion(path, 0, length, reinterpret_cast<jchar*>(chars.data()));
  if (env->ExceptionCheck()) return std::nullopt;
  std::string utf8;
  for (size_t i = 0; i < chars.size(); ++i) {
    uint32_t c = chars[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < chars.size() && chars[i + 1] >= 0xDC00 &&
        chars[i + 1] <= 0xDFFF) {
      // The ++i consumes the low half too. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600,
      // written below as F0 9F 98 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (chars[++i] - 0xDC00u);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = '?';
    }
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      utf8 += static_cast<char>(0xE0 | (c >> 12));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (c >> 18));
      utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return utf8;
}

// utf8PathOf keeps U+0000 as a single zero byte, so the search finds it; c_str() users would stop
// there.
bool namesAFile(const std::string& path) { return path.find('\0') == std::string::npos; }
