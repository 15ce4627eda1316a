package com.brackwell.tessary.cli;

import java.util.concurrent.Callable;
import picocli.CommandLine;
import picocli.CommandLine.Command;
import picocli.CommandLine.Parameters;
import picocli.CommandLine.ParentCommand;

/** {@code tessary help [COMMAND]}: what {@code --help} shows, as git and go users type it. */
@Command(
    name = "help",
    customSynopsis = "tessary " + HelpCommand.SYNOPSIS,
    description = {"this text, or a command's with its options"})
final class HelpCommand implements Callable<Integer> {
  static final String SYNOPSIS = "help [COMMAND]";

  @ParentCommand TessaryCli cli;

  @Parameters(index = "0", arity = "0..1", paramLabel = "COMMAND", description = "info, decode or encode")
  String command;

  @Override
  public Integer call() throws CliError {
    CommandLine tool = cli.spec.commandLine();
    CommandLine subject = command == null ? tool : tool.getSubcommands().get(command);
    if (subject == null) throw CliError.usage("unknown command '" + command + "'");
    subject.usage(cli.out);
    return 0;
  }
}
