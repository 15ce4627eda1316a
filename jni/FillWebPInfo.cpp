/*
 * Copies the values through a table of field names, looking each field up in the object's runtime
 * class.
 */
#include "jni/FillWebPInfo.h"

#include "jni/JniGuards.h"

bool fillWebPInfo(JNIEnv* env, jobject infoObject, const WebPInfo& values) {
  ScopedLocalRef<jclass> infoClass(env, env->GetObjectClass(infoObject));
  if (infoClass.get() == nullptr) return false;

  const struct {
    const char* name;
    jint value;
  } fields[] = {
      {"canvasWidth", values.canvasWidth},
      {"canvasHeight", values.canvasHeight},
      {"width", values.width},
      {"height", values.height},
      {"backgroundColor", values.backgroundColor},
      {"loopCount", values.loopCount},
      {"frameCount", values.frameCount},
      {"timeStamp", values.timeStamp},
  };
  for (const auto& field : fields) {
    const jfieldID id = env->GetFieldID(infoClass.get(), field.name, "I");
    // A field that is missing or not an int ends the loop with the lookup's exception pending;
    // fields earlier in the table are already written.
    if (id == nullptr) return false;
    env->SetIntField(infoObject, id, field.value);
  }
  return true;
}
