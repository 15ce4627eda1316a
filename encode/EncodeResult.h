// The outcome of an encode: the file's bytes, or why there are none, as a
// kind that the caller acts on (the bridge picks its exception by it) and
// words that say what happened.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct EncodeError {
  enum class Kind {
    None,
    // libwebp refuses the settings or the picture's size.
    SettingsRefused,
    OutOfMemory,
    // Anything else: the input, a size target that cannot be met, the muxer.
    Failed,
  };

  Kind kind = Kind::None;
  std::string detail;

  static EncodeError settingsRefused(std::string detail) {
    return {Kind::SettingsRefused, std::move(detail)};
  }
  static EncodeError outOfMemory() { return {Kind::OutOfMemory, "out of memory"}; }
  static EncodeError failed(std::string detail) { return {Kind::Failed, std::move(detail)}; }
  // libwebp's error code as a kind and words.
  static EncodeError fromWebP(int webpErrorCode);

  bool happened() const { return kind != Kind::None; }
};

struct EncodeResult {
  std::vector<uint8_t> bytes;
  EncodeError error;
  // The quality the pictures were encoded at (with a size target, the one
  // chosen); -1 where no quality was chosen (a GIF's own, an edit).
  float quality = -1;

  static EncodeResult failure(EncodeError why) { return {{}, std::move(why)}; }
  bool ok() const { return !error.happened(); }
};
