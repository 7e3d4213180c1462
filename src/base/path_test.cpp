/*
 * Checks cleanPath against a table of inputs, then joinPath and dirName. This includes joining
 * with "/abs", which nests it under the first part, and a trailing slash, which leaves dirName the
 * whole path, cleaned.
 */
#include "base/path.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(Path, Clean) {
  std::pair<const char*, const char*> cases[] = {
      {"", "."},       {".", "."},         {"a/b/", "a/b"},     {"a//b", "a/b"},
      {"./a", "a"},    {"a/../b", "b"},    {"../a", "../a"},    {"/../a", "/a"},
      {"/", "/"},      {"a/./b/..", "a"},  {"..//..", "../.."},
  };
  for (auto [in, want] : cases) EXPECT_EQ(cleanPath(in), want) << in;
}

TEST(Path, JoinAndDir) {
  EXPECT_EQ(joinPath(".", "assets/ios"), "assets/ios");
  EXPECT_EQ(joinPath("conf", "assets/ios"), "conf/assets/ios");
  EXPECT_EQ(joinPath("conf", "/abs/x"), "conf/abs/x");
  EXPECT_EQ(joinPath(".", "/abs"), "abs");
  EXPECT_EQ(joinPath("", "x"), "x");
  EXPECT_EQ(dirName("vesk.yaml"), ".");
  EXPECT_EQ(dirName("conf/vesk.yaml"), "conf");
  EXPECT_EQ(dirName("/vesk.yaml"), "/");
  EXPECT_EQ(dirName("a/b/"), "a/b");
}

}  // namespace
}  // namespace vesk
