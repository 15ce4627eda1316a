// The limit the bridge is measured against: libwebp doing only the work that
// must be done for the same result, called once per road from the JVM
// benchmark so that both sides run in one process.
//
//   animation: the animation decoder over the encoded bytes, every frame of
//              one pass copied once into a reused buffer;
//   still:     libwebp decoding straight into a reused buffer.
#include <jni.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Image {
  std::vector<uint8_t> bytes;
};

Image* imageOf(jlong handle) { return reinterpret_cast<Image*>(handle); }

// Runs one road; `visit` sees every delivered frame.
template <typename Visit>
void animationRoad(const Image& image, uint8_t* frame, size_t frameBytes, Visit visit) {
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
void stillRoad(const Image& image, uint8_t* frame, size_t frameBytes, Visit visit) {
  int width = 0;
  int height = 0;
  if (!WebPGetInfo(image.bytes.data(), image.bytes.size(), &width, &height)) return;
  if (WebPDecodeRGBAInto(image.bytes.data(), image.bytes.size(), frame, frameBytes, width * 4) != nullptr) {
    visit(frame, frameBytes);
  }
}

template <typename Visit>
void road(JNIEnv* env, jlong handle, jobject buffer, jboolean animated, Visit visit) {
  auto* frame = static_cast<uint8_t*>(env->GetDirectBufferAddress(buffer));
  const auto frameBytes = static_cast<size_t>(env->GetDirectBufferCapacity(buffer));
  if (animated) {
    animationRoad(*imageOf(handle), frame, frameBytes, visit);
  } else {
    stillRoad(*imageOf(handle), frame, frameBytes, visit);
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

JNIEXPORT void JNICALL Java_com_brackwell_tessary_bench_Limit_dispose(JNIEnv*, jclass, jlong handle) {
  delete imageOf(handle);
}

JNIEXPORT void JNICALL Java_com_brackwell_tessary_bench_Limit_decode(JNIEnv* env, jclass, jlong handle,
                                                                     jobject frame, jboolean animated) {
  road(env, handle, frame, animated, [](const uint8_t*, size_t) {});
}

// FNV-1a over every frame of one road, to check that both sides deliver the
// same frames.
JNIEXPORT jlong JNICALL Java_com_brackwell_tessary_bench_Limit_checksum(JNIEnv* env, jclass, jlong handle,
                                                                        jobject frame, jboolean animated) {
  uint64_t hash = 14695981039346656037u;
  road(env, handle, frame, animated, [&hash](const uint8_t* pixels, size_t size) {
    for (size_t i = 0; i < size; ++i) hash = (hash ^ pixels[i]) * 1099511628211u;
  });
  return static_cast<jlong>(hash);
}

}  // extern "C"
