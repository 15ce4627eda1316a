package com.brackwell.tessary.cli;

import picocli.CommandLine.ITypeConverter;
import picocli.CommandLine.TypeConversionException;

/** A whole number within a range, for the options that take one, refused in the tool's words. */
abstract class WholeNumber implements ITypeConverter<Integer> {
  private final String option;
  private final long min;
  private final long max;

  WholeNumber(String option, long min, long max) {
    this.option = option;
    this.min = min;
    this.max = max;
  }

  @Override
  public Integer convert(String value) {
    long number;
    try {
      number = Long.parseLong(value);
    } catch (NumberFormatException e) {
      throw new TypeConversionException(option + " takes a whole number, not '" + value + "'");
    }
    if (number < min || number > max) {
      throw new TypeConversionException(option + " takes "
          + (max == Integer.MAX_VALUE ? "a number of " + min + " or more" : min + " to " + max) + ", not " + value);
    }
    return (int) number;
  }
}
