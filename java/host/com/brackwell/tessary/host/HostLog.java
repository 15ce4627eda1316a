package com.brackwell.tessary.host;

import com.brackwell.tessary.NativeLibrary;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.Objects;

/**
 * Off Android, chooses where the records of the native library's log go: to stderr (the default,
 * one line per record, errors only unless asked), to Java's {@link System.Logger}
 * (which common logging frameworks bridge, with their own levels), into memory for {@link
 * #drain()}, or nowhere.
 *
 * <p>Stderr shows errors only, as a library should (a warning such as a finite animation's last
 * pass is an ordinary event on a desktop, where nobody reads a device log); the system property {@value
 * #LEVEL_PROPERTY} ({@code verbose}, {@code debug}, {@code info}, {@code warn}, {@code error} or
 * {@code off}), read when the native library loads, or {@link #setStderrThreshold} shows more or
 * less.
 *
 * <p>An application that logs through {@code System.Logger}, or a framework bridged to it, routes
 * the library's records there with one call:
 *
 * <pre>{@code
 * HostLog.setSink(HostLog.Sink.SYSTEM_LOGGER);
 * }</pre>
 *
 * <p>Each message then goes to {@code System.getLogger(tag)} ("Tessary" or "WebPInternal") as one
 * record, its pieces joined and without its closing line feed, at the level of its Android
 * priority: verbose as {@code TRACE}, debug as {@code DEBUG}, info as {@code INFO}, warn as {@code
 * WARNING}, error as {@code ERROR}. Stderr shows messages the same way, one line each; {@link
 * Sink#CAPTURE} keeps every piece as the Android log receives it.
 */
public final class HostLog {
  /** System property naming the lowest priority that stderr shows: {@code debug}, {@code off}, ... */
  public static final String LEVEL_PROPERTY = "com.brackwell.tessary.log";

  // The native library reads LEVEL_PROPERTY itself when it loads.
  static {
    NativeLibrary.load();
  }

  /** A priority above every record's: stderr shows nothing. */
  public static final int OFF = 7;

  /** Android log priorities, as the records carry them. */
  public static final int VERBOSE = 2;
  /** Debug priority. */
  public static final int DEBUG = 3;
  /** Info priority. */
  public static final int INFO = 4;
  /** Warn priority. */
  public static final int WARN = 5;
  /** Error priority. */
  public static final int ERROR = 6;

  /** Where records go. */
  public enum Sink {
    /** One line per record on stderr, {@code P/tag: text}, control characters escaped. */
    STDERR,
    /** Kept in memory until {@link #drain()}. */
    CAPTURE,
    /** Dropped. */
    DISCARD,
    /** Handed to {@code System.getLogger(tag)}. */
    SYSTEM_LOGGER
  }

  /** One record as the library wrote it. */
  public static final class Record {
    private final int priority;
    private final String tag;
    private final String text;

    /**
     * A record.
     *
     * @param priority the Android log priority, {@link #VERBOSE} to {@link #ERROR}
     * @param tag the tag
     * @param text the text, as written
     */
    public Record(int priority, String tag, String text) {
      this.priority = priority;
      this.tag = tag;
      this.text = text;
    }

    /**
     * The Android log priority.
     *
     * @return the priority
     */
    public int priority() {
      return priority;
    }

    /**
     * The tag.
     *
     * @return the tag
     */
    public String tag() {
      return tag;
    }

    /**
     * The text, as written.
     *
     * @return the text
     */
    public String text() {
      return text;
    }

    /**
     * The record as one line, as the stderr sink writes it.
     *
     * @return {@code P/tag: text}, with the priority's letter and control characters escaped
     */
    public String line() {
      return letter(priority) + "/" + tag + ": " + escaped(text);
    }

    @Override
    public boolean equals(Object other) {
      if (!(other instanceof Record)) return false;
      Record record = (Record) other;
      return priority == record.priority && tag.equals(record.tag) && text.equals(record.text);
    }

    @Override
    public int hashCode() {
      return Objects.hash(priority, tag, text);
    }

    @Override
    public String toString() {
      return "Record[priority=" + priority + ", tag=" + tag + ", text=" + text + "]";
    }

    private static String letter(int priority) {
      switch (priority) {
        case VERBOSE:
          return "V";
        case DEBUG:
          return "D";
        case INFO:
          return "I";
        case WARN:
          return "W";
        case ERROR:
          return "E";
        default:
          return "?";
      }
    }

    private static String escaped(String text) {
      StringBuilder out = new StringBuilder();
      for (char c : text.toCharArray()) {
        switch (c) {
          case '\n':
            out.append("\\n");
            break;
          case '\r':
            out.append("\\r");
            break;
          case '\t':
            out.append("\\t");
            break;
          case '\\':
            out.append("\\\\");
            break;
          default:
            if (c < 0x20 || c == 0x7f) out.append(String.format("\\x%02x", (int) c));
            else out.append(c);
        }
      }
      return out.toString();
    }
  }

  private HostLog() {}

  /**
   * Sends later records to {@code sink} and forgets records captured so far.
   *
   * @param sink where records go from now on
   */
  public static void setSink(Sink sink) {
    nativeSetSink(sink.ordinal());
  }

  /**
   * Shows on stderr only records of {@code priority} and above: {@link #ERROR} unless set, {@link
   * #DEBUG} for every record of the library's usual run, {@link #OFF} for none. The other sinks
   * are not affected.
   *
   * @param priority {@link #VERBOSE} to {@link #ERROR}, or {@link #OFF}
   */
  public static void setStderrThreshold(int priority) {
    nativeSetStderrThreshold(priority);
  }

  /**
   * The records captured since the last call, oldest first.
   *
   * @return the records, which are forgotten here
   */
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

  /** The level of {@code System.Logger} that an Android log priority maps to. */
  static System.Logger.Level levelOf(int priority) {
    switch (priority) {
      case VERBOSE:
        return System.Logger.Level.TRACE;
      case DEBUG:
        return System.Logger.Level.DEBUG;
      case INFO:
        return System.Logger.Level.INFO;
      case WARN:
        return System.Logger.Level.WARNING;
      default:
        return System.Logger.Level.ERROR;
    }
  }

  // Called by the native side for each record while the sink is SYSTEM_LOGGER.
  private static void publish(int priority, byte[] tag, byte[] text) {
    String name = new String(tag, StandardCharsets.UTF_8);
    System.getLogger(name).log(levelOf(priority), new String(text, StandardCharsets.UTF_8));
  }

  private static native void nativeSetSink(int sink);

  private static native void nativeSetStderrThreshold(int priority);

  private static native byte[] nativeDrain();
}
