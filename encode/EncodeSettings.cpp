#include "encode/EncodeSettings.h"

bool configFor(const EncodeSettings& settings, float quality, WebPConfig& config) {
  if (!WebPConfigInit(&config)) return false;
  config.lossless = settings.lossless ? 1 : 0;
  config.quality = quality;
  config.method = settings.method;
  config.exact = settings.exact ? 1 : 0;
  return WebPValidateConfig(&config) != 0;
}
