/*
 * The JNI types and linkage of 64-bit Windows, written from the JNI
 * specification ("JNI Types and Data Structures", and the JNIEXPORT, JNIIMPORT
 * and JNICALL macros a platform's jni_md.h defines): jint is 32 bits and
 * jlong 64 (Windows' long is 32, so the Linux header's jlong would be too),
 * entry points are exported from the DLL, and x86-64 Windows has one calling
 * convention. jni.h, the same on every system, comes from the build's JDK.
 */
#ifndef TESSARY_JNI_MD_H
#define TESSARY_JNI_MD_H

#ifndef JNIEXPORT
#define JNIEXPORT __declspec(dllexport)
#endif
#define JNIIMPORT __declspec(dllimport)
#ifndef JNICALL
#define JNICALL
#endif

typedef int jint;
typedef long long jlong;
typedef signed char jbyte;

#endif
