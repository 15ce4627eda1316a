package com.brackwell.tessary.cli;

import com.brackwell.tessary.Tessary;
import com.brackwell.tessary.WebPInfo;
import com.brackwell.tessary.host.HostLog;
import java.io.InputStream;
import java.io.PrintStream;
import java.io.PrintWriter;
import java.util.List;
import java.util.Map;
import java.util.concurrent.Callable;
import picocli.CommandLine;
import picocli.CommandLine.Command;
import picocli.CommandLine.Model.CommandSpec;
import picocli.CommandLine.Model.UsageMessageSpec;
import picocli.CommandLine.Option;
import picocli.CommandLine.ParameterException;
import picocli.CommandLine.ScopeType;
import picocli.CommandLine.Spec;
import picocli.CommandLine.TypeConversionException;
import picocli.CommandLine.UnmatchedArgumentException;

/**
 * The {@code tessary} command: look into, decode and encode WebP images through Tessary. Each
 * command is a class of its own; picocli parses the command line. Exit status 0 on success, 1 when
 * the input or output is at fault, 2 for a mistake in the command line; every mistake is one line
 * on stderr.
 */
@Command(
    name = "tessary",
    customSynopsis = "tessary [--verbose] COMMAND ARGS...",
    versionProvider = TessaryCli.Versions.class,
    subcommands = {InfoCommand.class, DecodeCommand.class, EncodeCommand.class, SetCommand.class, ViewCommand.class,
        HelpCommand.class})
public final class TessaryCli implements Callable<Integer> {
  /** The tool's version and the library's, with the libwebp inside it. */
  static final class Versions implements CommandLine.IVersionProvider {
    @Override
    public String[] getVersion() {
      String tool = TessaryCli.class.getPackage().getImplementationVersion();
      return new String[] {"tessary " + (tool != null ? tool : "(unpackaged)"), Tessary.version()};
    }
  }

  @Spec CommandSpec spec;

  @Option(names = "--verbose", scope = ScopeType.INHERIT, description = "show the library's log records on stderr")
  boolean verbose;

  @Option(names = {"-h", "--help"}, usageHelp = true, scope = ScopeType.INHERIT, description = "show this text")
  boolean help;

  @Option(names = {"-V", "--version"}, versionHelp = true, description = "show the versions of the tool and libwebp")
  boolean version;

  /** Why a command fails whose standard output (a full device, a closed stream) took nothing. */
  static final String STANDARD_OUTPUT_LOST = "cannot write standard output";
  /** The status of a tool that a closed pipe ended: 128 plus SIGPIPE's number, as a shell reports it. */
  static final int CLOSED_PIPE = 128 + 13;

  final InputStream in;
  final PrintStream out;
  final PrintStream err;

  private TessaryCli(InputStream in, PrintStream out, PrintStream err) {
    this.in = in;
    this.out = out;
    this.err = err;
  }

  public static void main(String[] args) {
    // Only a window needs the display; the rest run where there is none.
    if (args.length == 0 || !args[0].equals("view")) System.setProperty("java.awt.headless", "true");
    StandardOutput out = StandardOutput.open();
    System.setOut(out);
    int status = run(args, System.in, out, System.err);
    out.flush();
    System.exit(status);
  }

  /** Runs one command and answers its exit status. */
  public static int run(String[] args, InputStream in, PrintStream out, PrintStream err) {
    TessaryCli cli = new TessaryCli(in, out, err);
    CommandLine commandLine = new CommandLine(cli);
    // Colours for a person at a terminal, not for what a program reads:
    // picocli's own guess sees a console on some Windows hosts where the
    // output goes elsewhere.
    commandLine.setColorScheme(CommandLine.Help.defaultColorScheme(
        out == System.out && System.console() != null ? CommandLine.Help.Ansi.AUTO : CommandLine.Help.Ansi.OFF));
    commandLine.setOut(new PrintWriter(out, true));
    commandLine.setErr(new PrintWriter(err, true));
    Map<String, CommandLine.IHelpSectionRenderer> sections = commandLine.getHelpSectionMap();
    sections.put(UsageMessageSpec.SECTION_KEY_COMMAND_LIST_HEADING, help -> "Commands:\n");
    sections.put(UsageMessageSpec.SECTION_KEY_COMMAND_LIST, TessaryCli::commandList);
    commandLine.setParameterExceptionHandler(
        (mistake, arguments) -> {
          err.println("tessary: " + describe(mistake) + " (see tessary --help)");
          return CliError.USAGE;
        });
    commandLine.setExecutionExceptionHandler(
        (exception, command, parseResult) -> {
          // The reader of the output is gone: nothing more to say, to anyone.
          if (readerGone(out)) return CLOSED_PIPE;
          if (!(exception instanceof CliError)) {
            // Whatever else fails is one line too; --verbose shows where.
            if (cli.verbose) exception.printStackTrace(err);
            String message = exception.getMessage();
            err.println("tessary: " + (message != null ? message : exception.toString()));
            return CliError.FAILURE;
          }
          CliError error = (CliError) exception;
          err.println("tessary: " + error.getMessage() + (error.status == CliError.USAGE ? " (see tessary --help)" : ""));
          return error.status;
        });
    HostLog.setSink(HostLog.Sink.CAPTURE);
    try {
      int status = commandLine.execute(args);
      // A PrintStream keeps write errors to itself: what a command printed
      // may be lost though it succeeded.
      if (status == 0 && out.checkError()) {
        if (readerGone(out)) return CLOSED_PIPE;
        err.println("tessary: " + STANDARD_OUTPUT_LOST);
        return CliError.FAILURE;
      }
      return status;
    } finally {
      // Records of a command that failed are shown too: they may say why.
      if (cli.verbose) {
        for (HostLog.Record record : HostLog.drain()) err.println(record.line());
      }
      HostLog.setSink(HostLog.Sink.STDERR);
    }
  }

  private static boolean readerGone(PrintStream out) {
    return out instanceof StandardOutput && ((StandardOutput) out).readerGone();
  }

  /** Without a command: a mistake, answered with the usage on stderr. */
  @Override
  public Integer call() {
    spec.commandLine().usage(err);
    return CliError.USAGE;
  }

  static String loopCount(WebPInfo info) {
    return info.loopCount == 0 ? "0 (endless)" : Integer.toString(info.loopCount);
  }

  /** "a still image", or "N frames, loop count L": a still has no loop count to speak of. */
  static String framesAndLoops(WebPInfo info) {
    return info.frameCount == 1 ? "a still image" : info.frameCount + " frames, loop count " + loopCount(info);
  }

  /** What went wrong on the command line, in the tool's own words. */
  private static String describe(ParameterException mistake) {
    if (mistake.getCause() instanceof TypeConversionException) return mistake.getCause().getMessage();
    CommandSpec command = mistake.getCommandLine().getCommandSpec();
    if (mistake instanceof UnmatchedArgumentException) {
      List<String> unmatched = ((UnmatchedArgumentException) mistake).getUnmatched();
      String first = unmatched.isEmpty() ? "" : unmatched.get(0);
      if (first.startsWith("-") && first.length() > 1) return "unknown option '" + first + "'";
      if (command.parent() == null) return "unknown command '" + first + "'";
    }
    if (mistake instanceof CommandLine.MissingParameterException || mistake instanceof UnmatchedArgumentException) {
      if (command.parent() != null) return "usage: " + command.usageMessage().customSynopsis()[0];
    }
    return mistake.getMessage();
  }

  /** The commands with their synopses and what each does. */
  private static String commandList(CommandLine.Help help) {
    StringBuilder list = new StringBuilder();
    for (Map.Entry<String, CommandLine.Help> command : help.subcommands().entrySet()) {
      CommandSpec spec = command.getValue().commandSpec();
      list.append("  ").append(spec.usageMessage().customSynopsis()[0].substring("tessary ".length())).append('\n');
      for (String line : spec.usageMessage().description()) list.append("      ").append(line).append('\n');
    }
    return list.toString();
  }
}
