/**
 * A stand-in for Android's {@code Bitmap} on a desktop JVM, so that the bitmap roads of the API
 * can be used and tested off Android; not part of the Android jar.
 */
package android.graphics;
