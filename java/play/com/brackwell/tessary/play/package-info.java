/**
 * Players: {@link com.brackwell.tessary.play.AnimationPlayer} plays an image into pictures that a
 * view supplies, decoding on shared threads ({@link com.brackwell.tessary.play.PlayerThreads})
 * within a shared memory budget ({@link com.brackwell.tessary.play.PlayerBudget}), free of any UI
 * toolkit; the Swing icon and the Android {@code Drawable} are its adapters.
 */
package com.brackwell.tessary.play;
