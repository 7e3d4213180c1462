#pragma once
// A read-only set of strings with lookups by string_view.

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::sdui {

class StringSet {
 public:
  StringSet() = default;
  explicit StringSet(std::vector<std::string> words) : words_(std::move(words)) {
    std::sort(words_.begin(), words_.end());
    words_.erase(std::unique(words_.begin(), words_.end()), words_.end());
  }

  bool contains(std::string_view w) const {
    auto it = std::lower_bound(words_.begin(), words_.end(), w,
                               [](const std::string& a, std::string_view b) { return a < b; });
    return it != words_.end() && *it == w;
  }
  size_t size() const { return words_.size(); }

 private:
  std::vector<std::string> words_;  // sorted, each once
};

// set builds the key tables of the rules.
inline StringSet set(std::initializer_list<const char*> words) {
  return StringSet(std::vector<std::string>(words.begin(), words.end()));
}

}  // namespace vesk::sdui
