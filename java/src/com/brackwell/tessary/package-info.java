/**
 * Decoding and encoding WebP: {@link com.brackwell.tessary.Tessary} decodes stills and animations
 * frame by frame (whole files, or files that arrive in pieces), the encoders make stills and
 * animations, {@link com.brackwell.tessary.GifConverter} converts GIFs and {@link
 * com.brackwell.tessary.ContainerEdit} changes metadata; {@link com.brackwell.tessary.Limits}
 * holds the process-wide budgets. The same classes are in the desktop and the Android jar.
 */
package com.brackwell.tessary;
