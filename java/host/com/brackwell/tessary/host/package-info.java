/**
 * Off Android: where the library's log records go ({@link com.brackwell.tessary.host.HostLog}:
 * stderr, a capture, or {@code System.Logger}).
 */
package com.brackwell.tessary.host;
