/**
 * Android: {@link com.brackwell.tessary.android.AnimatedWebPDrawable}, a {@code Drawable} and
 * {@code Animatable2} that plays a WebP animation at its bounds.
 */
package com.brackwell.tessary.android;
