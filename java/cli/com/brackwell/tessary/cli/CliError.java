package com.brackwell.tessary.cli;

/** A mistake the person can act on, with the exit status it gives. */
final class CliError extends Exception {
  private static final long serialVersionUID = 1L;

  /** Something about the input or output: exit status 1. */
  static final int FAILURE = 1;
  /** A mistake in the command line: exit status 2. */
  static final int USAGE = 2;

  final int status;

  private CliError(int status, String message) {
    super(message);
    this.status = status;
  }

  static CliError failure(String message) {
    return new CliError(FAILURE, message);
  }

  static CliError usage(String message) {
    return new CliError(USAGE, message);
  }
}
