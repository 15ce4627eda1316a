package com.brackwell.tessary.cli;

import java.io.BufferedOutputStream;
import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.FilterOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.io.PrintStream;

/**
 * The process's standard output, which knows when its reader has gone (a pipe closed early, as by
 * {@code tessary info F | head -1}): Unix tools learn that from SIGPIPE and end quietly, which
 * the JVM, ignoring the signal, leaves to the program.
 */
final class StandardOutput extends PrintStream {
  /** Notes whether a write failed because the pipe's reader is gone. */
  private static final class Watch extends FilterOutputStream {
    volatile boolean readerGone;

    Watch(OutputStream out) {
      super(out);
    }

    @Override
    public void write(byte[] bytes, int offset, int length) throws IOException {
      try {
        out.write(bytes, offset, length);
      } catch (IOException e) {
        readerGone |= isClosedPipe(e);
        throw e;
      }
    }

    @Override
    public void write(int b) throws IOException {
      write(new byte[] {(byte) b}, 0, 1);
    }
  }

  private final Watch watch;

  private StandardOutput(Watch watch) {
    super(new BufferedOutputStream(watch, 8192), true);
    this.watch = watch;
  }

  static StandardOutput open() {
    return new StandardOutput(new Watch(new FileOutputStream(FileDescriptor.out)));
  }

  /** Whether a write failed because no one reads the pipe any more. */
  boolean readerGone() {
    flush();
    return watch.readerGone;
  }

  /** The words Linux ("Broken pipe") and Windows give for a write to a pipe whose reader is gone. */
  private static boolean isClosedPipe(IOException e) {
    String message = String.valueOf(e.getMessage());
    return message.contains("Broken pipe") || message.contains("pipe is being closed")
        || message.contains("pipe has been ended");
  }
}
