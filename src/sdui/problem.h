#pragma once
// One finding of the definition check and its one-line text form.

#include <string>

namespace vesk::sdui {

enum Severity : int { SeverityError = 0, SeverityWarning = 1 };

struct Problem {
  std::string File;     // the definition's name in the release
  std::string Path;     // dotted place in the definition; empty for the whole file
  std::string Message;
  sdui::Severity Severity = SeverityError;

  // "error: sdui/cards/promo.json: body.children[1].maxLines: must be ..."
  std::string String() const;
};

}  // namespace vesk::sdui
