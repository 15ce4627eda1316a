/*
 * Turns the caller's settings into a validated WebPConfig, whose fields then decide whether the
 * picture goes in as ARGB.
 */
#include "encode/EncodeSettings.h"

bool configFor(const EncodeSettings& settings, float quality, WebPConfig& config) {
  // This fills the whole config, so it must come first: run later, it would reset the fields set
  // below.
  if (!WebPConfigPreset(&config, settings.preset, quality)) return false;
  config.lossless = settings.lossless ? 1 : 0;
  config.method = settings.method;
  config.exact = settings.exact ? 1 : 0;
  config.alpha_quality = settings.alphaQuality;
  config.near_lossless = settings.nearLossless;
  config.use_sharp_yuv = settings.sharpYuv ? 1 : 0;
  config.autofilter = settings.autofilter ? 1 : 0;
  config.thread_level = settings.multithreaded ? 1 : 0;
  return WebPValidateConfig(&config) != 0;
}

bool wantsArgb(const WebPConfig& config) {
  return config.lossless != 0 || config.use_sharp_yuv != 0 || config.preprocessing > 0;
}
