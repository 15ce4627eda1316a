/*
 * Prints a record through hostlog::formatLine, which escapes control characters.
 */
#include "LogCapture.h"

#include <ostream>

void PrintTo(const hostlog::Record& record, std::ostream* out) { *out << hostlog::formatLine(record); }
