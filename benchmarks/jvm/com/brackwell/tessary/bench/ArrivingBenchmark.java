package com.brackwell.tessary.bench;

import com.brackwell.tessary.ImageRefusedException;
import com.brackwell.tessary.Tessary;
import com.brackwell.tessary.WebPInfo;
import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/**
 * Files that arrive in pieces against the same files decoded whole: every frame of one pass taken
 * as soon as its bytes have come, in pieces of 4 KiB, beside opening the whole file and taking its
 * frames (both into one direct buffer); one-byte pieces on a sticker; and when the first frame
 * can show on a stream of 1 MB/s, against waiting for the whole file.
 */
final class ArrivingBenchmark {
  private static final int PIECE = 4096;
  private static final double BYTES_PER_SECOND = 1_000_000;

  private ArrivingBenchmark() {}

  /** One file, with the frame buffer its roads share. */
  static final class Subject {
    final byte[] bytes;
    final WebPInfo info;
    final ByteBuffer frame;

    Subject(Path file) throws Exception {
      bytes = Files.readAllBytes(file);
      try (Tessary probe = Tessary.open(bytes)) {
        info = probe.info();
      }
      frame = ByteBuffer.allocateDirect(info.canvasWidth * info.canvasHeight * 4);
    }

    void whole() {
      try (Tessary decoder = Tessary.open(bytes)) {
        for (int i = 0; i < info.frameCount; i++) decoder.nextFrame(frame);
      } catch (ImageRefusedException e) {
        throw new IllegalStateException(e);
      }
    }

    /** Answers the bytes that had come when the first frame was taken. */
    long inPieces(int piece) {
      long firstAt = -1;
      try (Tessary decoder = Tessary.openArriving()) {
        int taken = 0;
        for (int at = 0; at < bytes.length; at += piece) {
          decoder.append(bytes, at, Math.min(piece, bytes.length - at));
          // At the last frame that has come, the next answers -1 until its
          // bytes come.
          while (taken < info.frameCount && decoder.nextFrame(frame) >= 0) {
            if (taken++ == 0) firstAt = Math.min(bytes.length, at + piece);
          }
        }
        if (taken != info.frameCount) throw new IllegalStateException(taken + " of " + info.frameCount + " frames");
      } catch (ImageRefusedException e) {
        throw new IllegalStateException(e);
      }
      return firstAt;
    }
  }

  static List<String> rows(Path dir) throws Exception {
    List<String> rows = new ArrayList<>();
    rows.add(String.format("%-34s %9s %10s %10s %9s %14s %14s", "arriving in pieces of 4 KiB", "bytes", "whole",
        "pieces", "pc/whole", "first, pieces", "first, whole"));
    for (String name : List.of("scene-1920x1080.webp", "sticker-512.webp", "sticker-512-lossless.webp",
        "pan-480x270.webp", "frames-10000.webp", "photo-4000x3000.webp")) {
      Subject subject = new Subject(dir.resolve(name));
      Benchmark.Timings timings =
          Benchmark.sideBySide(List.of(subject::whole, () -> subject.inPieces(PIECE)));
      // On a stream of 1 MB/s: the first frame shows once its bytes have
      // come and it is decoded, or once the whole file has come and it is
      // opened and its first frame decoded.
      long firstAt = subject.inPieces(PIECE);
      double firstFrame = Benchmark.time(() -> {
        try (Tessary decoder = Tessary.open(subject.bytes)) {
          decoder.nextFrame(subject.frame);
        } catch (ImageRefusedException e) {
          throw new IllegalStateException(e);
        }
      }, 5);
      double firstArriving = firstAt / BYTES_PER_SECOND * 1e9 + firstFrame;
      double firstWhole = subject.bytes.length / BYTES_PER_SECOND * 1e9 + firstFrame;
      rows.add(String.format("%-34s %9d %10s %10s %9.3f %14s %14s", name + " (" + subject.info.frameCount + " fr)",
          subject.bytes.length, Benchmark.duration(timings.time(0)), Benchmark.duration(timings.time(1)),
          timings.ratio(1, 0), Benchmark.duration(firstArriving), Benchmark.duration(firstWhole)));
    }
    // One byte at a time: linear if the small sticker and the large one
    // cost the same per byte over their whole roads.
    rows.add("");
    rows.add(String.format("%-34s %9s %10s %10s %9s %14s", "arriving one byte at a time", "bytes", "whole",
        "1-byte", "1b/whole", "per byte"));
    for (String name : List.of("sticker-64.webp", "sticker-512.webp")) {
      Subject subject = new Subject(dir.resolve(name));
      Benchmark.Timings timings = Benchmark.sideBySide(List.of(subject::whole, () -> subject.inPieces(1)), 3);
      rows.add(String.format("%-34s %9d %10s %10s %9.3f %14s", name, subject.bytes.length,
          Benchmark.duration(timings.time(0)), Benchmark.duration(timings.time(1)), timings.ratio(1, 0),
          Benchmark.duration((timings.time(1) - timings.time(0)) / subject.bytes.length)));
    }
    return rows;
  }
}
