/**
 * The {@code javax.imageio} plugins: {@link com.brackwell.tessary.imageio.WebPImageReader} and
 * {@link com.brackwell.tessary.imageio.WebPImageWriter}, registered by the desktop jar, so that
 * {@code ImageIO.read} and {@code ImageIO.write} take WebP; their parameters and metadata.
 */
package com.brackwell.tessary.imageio;
