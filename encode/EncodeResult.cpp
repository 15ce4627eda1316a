/*
 * Sorts libwebp's encoder error codes into the kinds a caller acts on: out of memory, settings
 * refused, or a failure whose words name the cause.
 */
#include "encode/EncodeResult.h"

#include <webp/encode.h>

EncodeError EncodeError::fromWebP(int webpErrorCode) {
  switch (webpErrorCode) {
    case VP8_ENC_OK:
      // A default EncodeError has kind None, so happened() is false.
      return {};
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
      return outOfMemory();
    case VP8_ENC_ERROR_NULL_PARAMETER:
    case VP8_ENC_ERROR_INVALID_CONFIGURATION:
      return settingsRefused("settings libwebp refuses");
    case VP8_ENC_ERROR_BAD_DIMENSION:
      return settingsRefused("a picture size libwebp cannot encode");
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
      return failed("a partition over 512 KiB: a lower quality or a higher method may fit");
    case VP8_ENC_ERROR_FILE_TOO_BIG:
      return failed("a file over 4 GiB");
    case VP8_ENC_ERROR_USER_ABORT:
      return failed("stopped");
    // A code without a case above still counts as an error and keeps its number.
    default:
      return failed("libwebp error " + std::to_string(webpErrorCode));
  }
}
