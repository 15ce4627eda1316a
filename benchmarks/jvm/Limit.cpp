// The roads the bridge is measured against, called once per road from the
// JVM benchmark so that every side runs in one process:
//
//   libwebp:  what a caller of libwebp alone gets. For an animation its
//             animation decoder over the encoded bytes, every frame of one
//             pass copied once into a reused buffer (the road Tessary took
//             before it composed frames itself); for a still, libwebp
//             decoding straight into a reused buffer.
//   encode:   libwebp's encoders alone, from RGBA in memory to bytes in
//             memory: WebPEncode for a still, WebPAnimEncoder for the frames
//             of an animation, as libwebp's own tools set them up.
//   floor:    the least work for the same frames: for an animation one
//             canvas composed in C++ (Tessary's compositor, no JNI, no copy
//             of the bytes) and copied once per frame; for a still, as
//             above.
//   downscale: frames at a smaller size the plain way: the floor's
//             full-size canvas, scaled down after every frame by area
//             averaging in premultiplied space.
#include <jni.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "compose/ScaledCompositor.h"
#include "decode/Animation.h"
#include "decode/WebPHolders.h"
#include "pixels/ScaleAxis.h"

namespace {

struct Image {
  std::vector<uint8_t> bytes;
};

Image* imageOf(jlong handle) { return reinterpret_cast<Image*>(handle); }

template <typename Visit>
void libwebpAnimationRoad(const Image& image, uint8_t* frame, size_t frameBytes, Visit visit) {
  const WebPData data{image.bytes.data(), image.bytes.size()};
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, nullptr);
  if (decoder == nullptr) return;
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder, &canvas, &timestamp)) break;
    std::memcpy(frame, canvas, frameBytes);
    visit(frame, frameBytes);
  }
  WebPAnimDecoderDelete(decoder);
}

template <typename Visit>
void floorAnimationRoad(const Image& image, uint8_t* frame, size_t frameBytes, Visit visit) {
  const WebPData data{image.bytes.data(), image.bytes.size()};
  const DemuxerHolder demuxer(WebPDemux(&data));
  if (demuxer == nullptr) return;
  const std::unique_ptr<Animation> animation = Animation::create(data, demuxer.get());
  if (animation == nullptr) return;
  for (size_t i = 0; i < animation->frameCount(); ++i) {
    animation->draw(i);
    animation->canvas().copyTo(frame, frameBytes);
    animation->finish(i);
    visit(frame, frameBytes);
  }
}

// Scales a full-size straight-alpha canvas down by area averaging in
// premultiplied space into straight-alpha RGBA at `out`, separably: each
// source column adds to at most two target columns, each source row to at
// most two target rows.
class Downscale {
 public:
  Downscale(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t width, uint32_t height)
      : sourceWidth_(sourceWidth),
        sourceHeight_(sourceHeight),
        width_(width),
        height_(height),
        columnTarget_(sourceWidth),
        columnWeight_(sourceWidth),
        sums_(size_t{width} * height * 4) {
    const ScaleAxis axis{sourceWidth, width};
    for (uint32_t x = 0; x < sourceWidth; ++x) {
      columnTarget_[x] = axis.targetOf(x);
      columnWeight_[x] =
          static_cast<float>(axis.coverage(x, x + 1, columnTarget_[x])) / static_cast<float>(sourceWidth);
    }
  }

  void run(const uint8_t* canvas, uint8_t* out) {
    std::fill(sums_.begin(), sums_.end(), 0.0f);
    const float columnSpan = static_cast<float>(width_) / static_cast<float>(sourceWidth_);
    std::vector<float> across(size_t{width_ + 1} * 4);
    for (uint32_t y = 0; y < sourceHeight_; ++y) {
      std::fill(across.begin(), across.end(), 0.0f);
      const uint8_t* in = canvas + size_t{y} * sourceWidth_ * 4;
      for (uint32_t x = 0; x < sourceWidth_; ++x, in += 4) {
        const float alpha = in[3] / 255.0f;
        const float value[4] = {in[0] * alpha, in[1] * alpha, in[2] * alpha, static_cast<float>(in[3])};
        float* sum = &across[size_t{columnTarget_[x]} * 4];
        const float first = columnWeight_[x];
        const float second = columnSpan - first;
        for (int c = 0; c < 4; ++c) {
          sum[c] += first * value[c];
          sum[4 + c] += second * value[c];
        }
      }
      const ScaleAxis rows{sourceHeight_, height_};
      const uint32_t row = rows.targetOf(y);
      const uint64_t inFirst = rows.coverage(y, y + 1, row);
      const float first = static_cast<float>(inFirst) / static_cast<float>(sourceHeight_);
      const float second = static_cast<float>(height_ - inFirst) / static_cast<float>(sourceHeight_);
      float* target = &sums_[size_t{row} * width_ * 4];
      for (size_t k = 0; k < size_t{width_} * 4; ++k) target[k] += first * across[k];
      if (second > 0 && row + 1 < height_) {
        for (size_t k = 0; k < size_t{width_} * 4; ++k) target[width_ * 4 + k] += second * across[k];
      }
    }
    for (size_t p = 0; p < sums_.size(); p += 4) {
      const float alpha = sums_[p + 3];
      for (int c = 0; c < 3; ++c) {
        out[p + c] =
            alpha > 0 ? static_cast<uint8_t>(std::min(255.0f, sums_[p + c] * 255.0f / alpha + 0.5f)) : 0;
      }
      out[p + 3] = static_cast<uint8_t>(std::min(255.0f, alpha + 0.5f));
    }
  }

 private:
  uint32_t sourceWidth_;
  uint32_t sourceHeight_;
  uint32_t width_;
  uint32_t height_;
  std::vector<uint32_t> columnTarget_;
  std::vector<float> columnWeight_;
  std::vector<float> sums_;
};

template <typename Visit>
void stillRoad(const Image& image, uint8_t* frame, size_t frameBytes, Visit visit) {
  int width = 0;
  int height = 0;
  if (!WebPGetInfo(image.bytes.data(), image.bytes.size(), &width, &height)) return;
  if (WebPDecodeRGBAInto(image.bytes.data(), image.bytes.size(), frame, frameBytes, width * 4) != nullptr) {
    visit(frame, frameBytes);
  }
}

template <typename Visit>
void road(JNIEnv* env, jlong handle, jobject buffer, jboolean animated, jboolean floor, Visit visit) {
  auto* frame = static_cast<uint8_t*>(env->GetDirectBufferAddress(buffer));
  const auto frameBytes = static_cast<size_t>(env->GetDirectBufferCapacity(buffer));
  const Image& image = *imageOf(handle);
  if (!animated) {
    stillRoad(image, frame, frameBytes, visit);
  } else if (floor) {
    floorAnimationRoad(image, frame, frameBytes, visit);
  } else {
    libwebpAnimationRoad(image, frame, frameBytes, visit);
  }
}

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL Java_com_brackwell_tessary_bench_Limit_prepare(JNIEnv* env, jclass,
                                                                       jbyteArray bytes) {
  auto* image = new Image;
  image->bytes.resize(static_cast<size_t>(env->GetArrayLength(bytes)));
  env->GetByteArrayRegion(bytes, 0, env->GetArrayLength(bytes),
                          reinterpret_cast<jbyte*>(image->bytes.data()));
  return reinterpret_cast<jlong>(image);
}

// What the road before kept per decoder, after one frame: a copy of the
// bytes, a demuxer, and libwebp's animation decoder. Never released: only
// a child process that measures its memory calls this.
JNIEXPORT jlong JNICALL Java_com_brackwell_tessary_bench_Limit_holdLibwebpDecoder(JNIEnv* env, jclass,
                                                                                  jbyteArray bytes) {
  struct Held {
    Image image;
    DemuxerHolder demuxer;
    WebPAnimDecoder* decoder = nullptr;
  };
  auto* held = new Held;
  held->image = *imageOf(Java_com_brackwell_tessary_bench_Limit_prepare(env, nullptr, bytes));
  const WebPData data{held->image.bytes.data(), held->image.bytes.size()};
  held->demuxer.reset(WebPDemux(&data));
  held->decoder = WebPAnimDecoderNew(&data, nullptr);
  uint8_t* canvas = nullptr;
  int timestamp = 0;
  if (held->decoder != nullptr) WebPAnimDecoderGetNext(held->decoder, &canvas, &timestamp);
  return reinterpret_cast<jlong>(held);
}

// Every frame of one pass composed at full size, then scaled down into
// `target`, width x height.
JNIEXPORT void JNICALL Java_com_brackwell_tessary_bench_Limit_decodeDownscaled(JNIEnv* env, jclass,
                                                                               jlong handle, jobject target,
                                                                               jint width, jint height) {
  const Image& image = *imageOf(handle);
  const WebPData data{image.bytes.data(), image.bytes.size()};
  const DemuxerHolder demuxer(WebPDemux(&data));
  if (demuxer == nullptr) return;
  const uint32_t canvasWidth = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH);
  const uint32_t canvasHeight = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT);
  std::vector<uint8_t> canvas(size_t{canvasWidth} * canvasHeight * 4);
  Downscale downscale(canvasWidth, canvasHeight, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  auto* out = static_cast<uint8_t*>(env->GetDirectBufferAddress(target));
  floorAnimationRoad(image, canvas.data(), canvas.size(),
                     [&](const uint8_t* frame, size_t) { downscale.run(frame, out); });
}

JNIEXPORT void JNICALL Java_com_brackwell_tessary_bench_Limit_dispose(JNIEnv*, jclass, jlong handle) {
  delete imageOf(handle);
}

JNIEXPORT void JNICALL Java_com_brackwell_tessary_bench_Limit_decode(JNIEnv* env, jclass, jlong handle,
                                                                     jobject frame, jboolean animated,
                                                                     jboolean floor) {
  road(env, handle, frame, animated, floor, [](const uint8_t*, size_t) {});
}

// FNV-1a over every frame of one road, to check that every side delivers
// the same frames.
JNIEXPORT jlong JNICALL Java_com_brackwell_tessary_bench_Limit_checksum(JNIEnv* env, jclass, jlong handle,
                                                                        jobject frame, jboolean animated,
                                                                        jboolean floor) {
  uint64_t hash = 14695981039346656037u;
  road(env, handle, frame, animated, floor, [&hash](const uint8_t* pixels, size_t size) {
    for (size_t i = 0; i < size; ++i) hash = (hash ^ pixels[i]) * 1099511628211u;
  });
  return static_cast<jlong>(hash);
}

// Encodes `count` frames of width x height RGBA at `rgba` (one still when
// `count` is 1) and answers the encoded size, 0 when libwebp fails.
JNIEXPORT jlong JNICALL Java_com_brackwell_tessary_bench_Limit_encode(JNIEnv* env, jclass, jobject rgba,
                                                                      jint width, jint height, jint count,
                                                                      jint durationMs, jboolean lossless,
                                                                      jfloat quality) {
  const auto* pixels = static_cast<const uint8_t*>(env->GetDirectBufferAddress(rgba));
  WebPConfig config;
  if (!WebPConfigInit(&config)) return 0;
  config.lossless = lossless ? 1 : 0;
  config.quality = quality;
  const size_t frameBytes = static_cast<size_t>(width) * height * 4;
  auto import = [&](WebPPicture& picture, int index, int useArgb) {
    WebPPictureInit(&picture);
    picture.width = width;
    picture.height = height;
    picture.use_argb = useArgb;
    return WebPPictureImportRGBA(&picture, pixels + frameBytes * static_cast<size_t>(index), width * 4) != 0;
  };
  if (count == 1) {
    WebPPicture picture;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    const bool ok = import(picture, 0, config.lossless);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    const bool encoded = ok && WebPEncode(&config, &picture);
    const jlong size = encoded ? static_cast<jlong>(writer.size) : 0;
    WebPPictureFree(&picture);
    WebPMemoryWriterClear(&writer);
    return size;
  }
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &options);
  bool ok = encoder != nullptr;
  for (int i = 0; ok && i < count; ++i) {
    WebPPicture picture;
    ok = import(picture, i, 1) && WebPAnimEncoderAdd(encoder, &picture, i * durationMs, &config);
    WebPPictureFree(&picture);
  }
  WebPData assembled;
  WebPDataInit(&assembled);
  ok = ok && WebPAnimEncoderAdd(encoder, nullptr, count * durationMs, nullptr) &&
       WebPAnimEncoderAssemble(encoder, &assembled);
  const jlong size = ok ? static_cast<jlong>(assembled.size) : 0;
  WebPDataClear(&assembled);
  WebPAnimEncoderDelete(encoder);
  return size;
}

}  // extern "C"
