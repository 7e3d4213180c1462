#pragma once
// The context of one definition file while it is checked, and the rules
// that record its findings. Rules never fail: each looks at its value,
// records zero or more findings, and returns.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/rfc3339.h"
#include "sdui/problem.h"
#include "sdui/string_set.h"
#include "sdui/value.h"

namespace vesk::sdui {

struct checker {
  std::string file;           // the definition's name in the release
  const StringSet* known;     // names of all files of the release, shared
  std::vector<Problem> problems;
  int components = 0;         // components met so far in this definition
  bool tooMany = false;       // whether the too-many finding was recorded

  void errorf(std::string path, std::string message);
  void warnf(std::string path, std::string message);

  // Field value rules. path is the place of the object or value checked; a
  // finding about one of its members lies at join(path, key).
  void text(const Value& v, const std::string& path);
  void textContent(const Object& o, const std::string& path);
  void color(const Object& o, const std::string& path, std::string_view key);
  std::optional<double> number(const Object& o, const std::string& path, std::string_view key,
                               double maximum);
  void optionalBool(const Object& o, const std::string& path, std::string_view key);
  void optionalInt(const Object& o, const std::string& path, std::string_view key);
  void unknownKeys(const Object& o, const std::string& path, const StringSet& allowed,
                   std::string_view description);
  void asset(const Object& o, const std::string& path, std::string_view folder,
             std::string_view suffix, std::string_view description);
  void action(const Value& v, const std::string& path);
  void entity(const Object& o, const std::string& path);

  // The component tree: one component at the given nesting level (the
  // body is level 1).
  void node(const Value& v, const std::string& path, int depth);

  // The whole file: records its findings and gives its id when the id is
  // valid, else the empty string.
  std::string definition(std::string_view data);
  void schema(const Object& o);
  void placement(const Object& o);
  std::optional<Instant> date(const Object& o, std::string_view key);
};

checker newChecker(std::string file, const StringSet& known);

// join appends a member name to a path.
std::string join(const std::string& path, std::string_view key);

// parseNumber reads a number literal as a double; it fails when the value
// is too large to represent.
std::optional<double> parseNumber(const std::string& literal);

// integer gives the whole number a value holds: a number literal that is a
// 64-bit integer, or whose value is integral and within the 64-bit range.
std::optional<int64_t> integer(const Value& v);

// linkWithHost tells whether v is a URL string that begins with prefix,
// holds no white space, parses, and names a host.
bool linkWithHost(const Value& v, std::string_view prefix);

// kindOf gives "popup" for names under sdui/popups/ and "card" otherwise.
std::string_view kindOf(std::string_view name);

}  // namespace vesk::sdui
