/*
 * Runs the per-file checker over every definition of a release and adds the one cross-file rule,
 * that ids are unique within a kind. Names are copied and sorted, so files are read and reported
 * in byte order, and that order decides which file counts as the first holder of an id. Only a
 * file whose own check found no error claims its id; warnings do not stop a claim.
 */
#include "sdui/release.h"

#include <algorithm>
#include <unordered_map>

#include "base/format.h"
#include "sdui/checker.h"

namespace vesk::sdui {

bool IsDefinition(std::string_view name) {
  // substr clamps to the name, so a name shorter than either prefix simply fails the compare.
  bool folder = name.substr(0, 11) == "sdui/cards/" || name.substr(0, 12) == "sdui/popups/";
  return folder && name.size() >= 5 && name.substr(name.size() - 5) == ".json";
}

bool HasErrors(const std::vector<Problem>& problems) {
  return std::any_of(problems.begin(), problems.end(),
                     [](const Problem& p) { return p.Severity == SeverityError; });
}

std::vector<Problem> ValidateRelease(const std::vector<std::string>& names, const ReadFile& readFile) {
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  const StringSet known(sorted);

  std::vector<Problem> result;
  std::unordered_map<std::string, std::string> claimedIds;  // "card:promo" -> first file
  for (const std::string& name : sorted) {
    if (!IsDefinition(name)) continue;
    Result<std::string> data = readFile(name);
    if (!data.ok()) {
      result.push_back(Problem{name, "", "cannot read: " + data.error().message, SeverityError});
      continue;
    }
    checker c = newChecker(name, known);
    std::string id = c.definition(*data);
    bool clean = !HasErrors(c.problems);
    // The first batch is moved in whole and later ones appended, so findings stay grouped by file
    // in reading order.
    if (result.empty())
      result = std::move(c.problems);
    else
      std::move(c.problems.begin(), c.problems.end(), std::back_inserter(result));
    if (id.empty() || !clean) continue;
    std::string claim = std::string(kindOf(name)) + ":" + id;
    // emplace keeps the first file's name for a claim and reports through fresh whether this file
    // was first.
    auto [it, fresh] = claimedIds.emplace(claim, name);
    if (!fresh)
      result.push_back(Problem{name, "id",
                               "duplicate id " + quote(id) + ", also in " + it->second +
                                   "; the app keeps that one and skips this",
                               SeverityError});
  }
  return result;
}

}  // namespace vesk::sdui
