/*
 * Implements the shared helpers of the definition checker: binding a checker to a file name and
 * the release's name set, recording findings, building member paths, reading number literals as
 * doubles or 64-bit integers, and testing link strings.
 */
#include "sdui/checker.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "base/url.h"

namespace vesk::sdui {

checker newChecker(std::string file, const StringSet& known) {
  checker c;
  c.file = std::move(file);
  // Only the address of known is stored, so that set must outlive the checker.
  c.known = &known;
  return c;
}

void checker::errorf(std::string path, std::string message) {
  problems.push_back(Problem{file, std::move(path), std::move(message), SeverityError});
}

void checker::warnf(std::string path, std::string message) {
  problems.push_back(Problem{file, std::move(path), std::move(message), SeverityWarning});
}

// An empty path is the file root: join("", "a") gives "a", and join("a", "b") gives "a.b".
std::string join(const std::string& path, std::string_view key) {
  if (path.empty()) return std::string(key);
  std::string out;
  out.reserve(path.size() + 1 + key.size());
  out += path;
  out += '.';
  out += key;
  return out;
}

std::optional<double> parseNumber(const std::string& literal) {
  // strtod rounds correctly; only overflow counts as failure, as a number
  // too small to represent reads as zero.
  char* end = nullptr;
  double d = std::strtod(literal.c_str(), &end);
  // The whole literal must be consumed; the isinf test turns an overflow such as 1e400 into
  // failure.
  if (end != literal.c_str() + literal.size() || std::isinf(d) || std::isnan(d))
    return std::nullopt;
  return d;
}

std::optional<int64_t> integer(const Value& v) {
  const Number* n = v.number();
  if (!n) return std::nullopt;
  const std::string& t = n->literal;
  int64_t i = 0;
  // Exact integer literals are taken first; 1e3 or 2.0 stop from_chars at the e or the dot, so
  // they go through the double path and come out as 1000 and 2.
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), i);
  if (ec == std::errc() && end == t.data() + t.size()) return i;
  std::optional<double> d = parseNumber(t);
  // 2^63 itself is out of range: it does not convert back to the same value.
  if (!d || std::trunc(*d) != *d || *d < -9223372036854775808.0 || *d >= 9223372036854775808.0)
    return std::nullopt;
  return static_cast<int64_t>(*d);
}

bool linkWithHost(const Value& v, std::string_view prefix) {
  const std::string* s = v.string();
  if (!s || s->compare(0, prefix.size(), prefix) != 0) return false;
  if (s->find_first_of(" \t\r\n") != std::string::npos) return false;
  Result<URL> u = parseURL(*s);
  return u.ok() && !u->hostname().empty();
}

}  // namespace vesk::sdui
