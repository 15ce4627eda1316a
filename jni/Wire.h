// The numbers that cross between the native side and Java, defined once
// here and mirrored by com.brackwell.tessary.Wire, whose test compares the
// two through Wire.nativeValues().
#pragma once

#include <jni.h>

namespace wire {

// What setting a target size answers (Tessary.setTargetSize and
// setTargetRegion turn each into their exception).
enum TargetAnswer : jint {
  kTargetSet = 0,
  kTargetNoImage = 1,
  kTargetFrameDelivered = 2,
  kTargetOutOfRange = 3,
  kTargetRegionOfAnimation = 4,
  kTargetHeightTooFine = 5,
  kTargetOutOfMemory = 6,
};

// Why a decoder holds no image (ImageRefusedException.Reason, in order).
enum ImageRefusal : jint {
  kRefusedNotWebP = 0,
  kRefusedTruncated = 1,
  kRefusedOverPixelBudget = 2,
  kRefusedOverWorkBudget = 3,
  kRefusedAnimation = 4,
  kRefusedOutOfMemory = 5,
};

// The frame table: this many ints a frame (x, y, width, height, duration,
// end time, flags), the flags these bits (WebPFrame).
constexpr jint kFrameFields = 7;
enum FrameFlag : jint {
  kFrameHasAlpha = 1,
  kFrameLossless = 2,
  kFrameBlends = 4,
  kFrameDisposes = 8,
  kFrameKey = 16,
};

// Which metadata chunk is asked for (Tessary.iccProfile, exifMetadata,
// xmpMetadata).
enum MetadataKind : jint {
  kMetadataIcc = 0,
  kMetadataExif = 1,
  kMetadataXmp = 2,
};

// What the lean roads answer when no frame is left.
constexpr jint kNoFrame = -1;

// A retained destination (RetainedFrame): what its pixels are, and its
// state: a long array of what it holds (series, delivery) and an int array
// of what the last delivery wrote (x, y, width, height).
enum RetainedKind : jint {
  kRetainedBuffer = 0,
  kRetainedInts = 1,
  kRetainedBitmap = 2,
};
constexpr jint kHeldFields = 2;
constexpr jint kChangedFields = 4;

// Every value above, in the order Wire.javaValues() lists them.
constexpr jint kAll[] = {
    kTargetSet,
    kTargetNoImage,
    kTargetFrameDelivered,
    kTargetOutOfRange,
    kTargetRegionOfAnimation,
    kTargetHeightTooFine,
    kTargetOutOfMemory,
    kRefusedNotWebP,
    kRefusedTruncated,
    kRefusedOverPixelBudget,
    kRefusedOverWorkBudget,
    kRefusedAnimation,
    kRefusedOutOfMemory,
    kFrameFields,
    kFrameHasAlpha,
    kFrameLossless,
    kFrameBlends,
    kFrameDisposes,
    kFrameKey,
    kMetadataIcc,
    kMetadataExif,
    kMetadataXmp,
    kNoFrame,
    kRetainedBuffer,
    kRetainedInts,
    kRetainedBitmap,
    kHeldFields,
    kChangedFields,
};

}  // namespace wire
