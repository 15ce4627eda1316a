/**
 * Swing: {@link com.brackwell.tessary.swing.AnimatedIcon}, an {@code Icon} that plays itself in any
 * component, as {@code ImageIcon} plays a GIF.
 */
package com.brackwell.tessary.swing;
