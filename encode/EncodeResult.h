// The outcome of an encode: the file's bytes, or why there are none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct EncodeResult {
  std::vector<uint8_t> bytes;
  // Empty on success.
  std::string error;

  static EncodeResult failure(std::string why) { return {{}, std::move(why)}; }
  bool ok() const { return error.empty(); }
};

// libwebp's reason for a failed encode, in words.
std::string encodeErrorText(int webpErrorCode);
