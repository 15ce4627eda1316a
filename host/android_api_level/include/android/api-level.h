// Host stand-in for the one call Tessary makes into Android's api-level.h.
// On Android the platform header is used instead and this folder is not
// built.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// The Android API level the host stand-ins behave as: 30 unless a test
// chose another (android.graphics.Bitmap.setAlphaFlagsReported).
int android_get_device_api_level(void);

#ifdef __cplusplus
}
#endif
