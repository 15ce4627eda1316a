package com.brackwell.tessary.host;

import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;

/**
 * Off Android, chooses where the records of the native library's log go: to stderr (the
 * default, one line per record), into memory for {@link #drain()}, or nowhere.
 */
public final class HostLog {
  static {
    System.loadLibrary("tessary");
  }

  /** Where records go. */
  public enum Sink {
    STDERR,
    CAPTURE,
    DISCARD
  }

  /** One record as the library wrote it. */
  public record Record(int priority, String tag, String text) {
    /** The record as one line, as the stderr sink writes it: {@code D/tag: text\n}. */
    public String line() {
      String letter =
          switch (priority) {
            case 2 -> "V";
            case 3 -> "D";
            case 4 -> "I";
            case 5 -> "W";
            case 6 -> "E";
            default -> "?";
          };
      return letter + "/" + tag + ": " + escaped(text);
    }

    private static String escaped(String text) {
      return text.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t");
    }
  }

  private HostLog() {}

  /** Sends later records to {@code sink} and forgets records captured so far. */
  public static void setSink(Sink sink) {
    nativeSetSink(sink.ordinal());
  }

  /** The records captured since the last call, oldest first. */
  public static List<Record> drain() {
    byte[] packed = nativeDrain();
    List<Record> records = new ArrayList<>();
    int start = 0;
    String[] parts = new String[3];
    int part = 0;
    for (int i = 0; i < packed.length; i++) {
      if (packed[i] != 0) continue;
      parts[part++] = new String(packed, start, i - start, StandardCharsets.UTF_8);
      start = i + 1;
      if (part == 3) {
        records.add(new Record(Integer.parseInt(parts[0]), parts[1], parts[2]));
        part = 0;
      }
    }
    return records;
  }

  private static native void nativeSetSink(int sink);

  private static native byte[] nativeDrain();
}
