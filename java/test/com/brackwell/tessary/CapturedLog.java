package com.brackwell.tessary;

import com.brackwell.tessary.host.HostLog;
import org.junit.jupiter.api.extension.AfterEachCallback;
import org.junit.jupiter.api.extension.BeforeEachCallback;
import org.junit.jupiter.api.extension.ExtensionContext;

/** Captures the library's log records during each test, for {@link HostLog#drain()}. */
final class CapturedLog implements BeforeEachCallback, AfterEachCallback {
  @Override
  public void beforeEach(ExtensionContext context) {
    HostLog.setSink(HostLog.Sink.CAPTURE);
  }

  @Override
  public void afterEach(ExtensionContext context) {
    HostLog.setSink(HostLog.Sink.STDERR);
  }
}
