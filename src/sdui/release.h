#pragma once
// The check of every server-driven UI definition of one release. It works
// on names and bytes alone: the caller lists the release's files and reads
// one on request.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "sdui/problem.h"

namespace vesk::sdui {

using ReadFile = std::function<vesk::Result<std::string>(const std::string& name)>;

// ValidateRelease checks the definitions among names (slash-separated paths
// relative to the assets folder) in ascending byte order of their names,
// reading each once, and gives every finding in order: by file, and within
// a file in the order of the checks, a duplicate id last.
std::vector<Problem> ValidateRelease(const std::vector<std::string>& names, const ReadFile& readFile);

// IsDefinition: a name under sdui/cards/ or sdui/popups/ ending in .json.
bool IsDefinition(std::string_view name);

bool HasErrors(const std::vector<Problem>& problems);

}  // namespace vesk::sdui
