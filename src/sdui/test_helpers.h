#pragma once
// Helpers for the validator's tests: run a rule or a whole release and give
// its findings as their text lines, one per line.

#include <string>
#include <vector>

#include "sdui/checker.h"
#include "sdui/decode.h"
#include "sdui/problem.h"
#include "sdui/release.h"

namespace vesk::sdui::testing {

inline std::string lines(const std::vector<Problem>& problems) {
  std::string out;
  for (const Problem& p : problems) {
    if (!out.empty()) out += '\n';
    out += p.String();
  }
  return out;
}

// Runs rule(checker, object) on the object decoded from json, with c.json
// as the file and names as the release's files.
template <typename Rule>
std::string runRule(const std::string& json, Rule rule,
                    const std::vector<std::string>& names = {}) {
  Result<Value> v = decodeValue(json);
  if (!v.ok()) return "bad test input: " + v.error().message;
  StringSet known(names);
  checker c = newChecker("c.json", known);
  rule(c, *v);
  return lines(c.problems);
}

// Validates a release of the given files, each with its content.
inline std::string checkRelease(const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.first);
  return lines(ValidateRelease(names, [&](const std::string& name) -> Result<std::string> {
    for (const auto& f : files)
      if (f.first == name) return f.second;
    return Error("no such file");
  }));
}

}  // namespace vesk::sdui::testing
