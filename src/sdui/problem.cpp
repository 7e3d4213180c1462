/*
 * Renders a finding as severity, file, path if any, and message, joined by colons; any severity
 * value other than SeverityWarning prints as error.
 */
#include "sdui/problem.h"

namespace vesk::sdui {

std::string Problem::String() const {
  std::string out = Severity == SeverityWarning ? "warning" : "error";
  out += ": ";
  out += File;
  if (!Path.empty()) {
    out += ": ";
    out += Path;
  }
  out += ": ";
  out += Message;
  return out;
}

}  // namespace vesk::sdui
