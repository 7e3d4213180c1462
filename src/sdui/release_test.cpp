/*
 * Tests the release-wide pass: which names count as definitions, error detection across
 * severities, the byte order of reading and reporting, read failures, asset lookup among all
 * release names, and the duplicate-id rule. Most cases go through checkRelease with name and
 * content pairs and compare the joined finding lines.
 */
#include "sdui/release.h"

#include <gtest/gtest.h>

#include "sdui/test_helpers.h"

namespace vesk::sdui {
namespace {

using testing::checkRelease;
using testing::lines;

// Builds a definition that draws no finding when the file name matches the id; extra is spliced in
// before the closing brace, and a repeated key such as "schema" placed there is the value the
// checker reports, as the expected "got 2" shows.
std::string card(const std::string& id, const std::string& extra = "") {
  return R"({"schema":1,"id":")" + id +
         R"(","audience":"all","placement":{"tabs":["discover"],"position":3},"body":{"type":"coinBalance"})" +
         extra + "}";
}

// Only the folder prefix and an exact lowercase .json ending matter: deeper folders and an empty
// base name pass, while a changed case, a missing folder or a leading extra folder fail.
TEST(IsDefinition, Names) {
  for (const char* yes : {"sdui/cards/a.json", "sdui/popups/a.json", "sdui/cards/spring/promo.json",
                          "sdui/cards/.json"})
    EXPECT_TRUE(IsDefinition(yes)) << yes;
  for (const char* no : {"sdui/cards/promo.JSON", "sdui/card/promo.json", "sdui/promo.json",
                         "sdui/popups/readme.txt", "Sdui/cards/a.json", "x/sdui/cards/a.json",
                         "images/a.json", "sdui/cards", ""})
    EXPECT_FALSE(IsDefinition(no)) << no;
}

// Warnings alone, or no findings, do not count; one error anywhere does.
TEST(HasErrors, Severities) {
  EXPECT_FALSE(HasErrors({}));
  EXPECT_FALSE(HasErrors({{"f", "", "w", SeverityWarning}, {"f", "", "w", SeverityWarning}}));
  EXPECT_TRUE(HasErrors({{"f", "", "w", SeverityWarning}, {"f", "", "e", SeverityError}}));
}

// The reader records each name and returns text that is more than one JSON value, so every
// definition yields the same single finding.
TEST(ValidateRelease, ReadsOnlyDefinitionsInByteOrder) {
  std::vector<std::string> read;
  auto reader = [&](const std::string& name) -> Result<std::string> {
    read.push_back(name);
    return std::string("{}x");
  };
  // An empty list gives no findings and no reads.
  EXPECT_TRUE(ValidateRelease({}, reader).empty());
  EXPECT_TRUE(ValidateRelease({"images/a.png", "sdui/cards/a.JSON", "sdui/promo.json", "config.json"},
                              reader).empty());
  // None of these names is a definition, so none is read, even the one ending in .JSON.
  EXPECT_TRUE(read.empty());

  std::vector<std::string> names = {"sdui/popups/z.json", "sdui/cards/a.json", "images/x.png",
                                    "sdui/cards/B.json", "sdui/cards/sub/c.json"};
  std::vector<std::string> before = names;
  std::vector<Problem> got = ValidateRelease(names, reader);
  // The caller's list stays untouched because the function sorts a copy.
  EXPECT_EQ(names, before);
  // Byte order puts uppercase B before a, and sdui/cards/sub before sdui/popups since c sorts
  // before p.
  EXPECT_EQ(read, (std::vector<std::string>{"sdui/cards/B.json", "sdui/cards/a.json",
                                            "sdui/cards/sub/c.json", "sdui/popups/z.json"}));
  EXPECT_EQ(lines(got),
            "error: sdui/cards/B.json: not valid JSON: more than one value in the file\n"
            "error: sdui/cards/a.json: not valid JSON: more than one value in the file\n"
            "error: sdui/cards/sub/c.json: not valid JSON: more than one value in the file\n"
            "error: sdui/popups/z.json: not valid JSON: more than one value in the file");
}

// A failed read becomes one error for that file and the loop goes on; b.json, whose name matches
// its id, adds nothing.
TEST(ValidateRelease, ReadFailureAffectsOnlyThatFile) {
  auto reader = [](const std::string& name) -> Result<std::string> {
    if (name == "sdui/cards/a.json") return Error("open sdui/cards/a.json: permission denied");
    return card("b");
  };
  EXPECT_EQ(lines(ValidateRelease({"sdui/cards/b.json", "sdui/cards/a.json"}, reader)),
            "error: sdui/cards/a.json: cannot read: open sdui/cards/a.json: permission denied");
}

// Any listed name can back an asset, even one whose bytes are not valid JSON, since only
// definitions are ever read.
TEST(ValidateRelease, AssetsMayBeAnyFileOfTheRelease) {
  std::string def = R"({"schema":1,"id":"a","audience":"all","placement":{"tabs":["discover"],"position":3},)"
                    R"("body":{"type":"vstack","children":[{"type":"image","src":"images/x.png"},)"
                    R"({"type":"lottie","src":"lottie/y.json"},{"type":"image","src":"images/z.png"}]}})";
  // The three src values sit at children indices 0, 1 and 2; only index 2 names an asset absent
  // from the list.
  EXPECT_EQ(checkRelease({{"sdui/cards/a.json", def}, {"images/x.png", ""}, {"lottie/y.json", "{"}}),
            "error: sdui/cards/a.json: body.children[2].src: an image must be an asset in this release "
            "under images/, got \"images/z.png\"");
}

// Files are checked in byte order, so a.json is the first holder of the id even though b.json is
// listed first.
TEST(ValidateRelease, DuplicateIds) {
  // Both are named differently from their id: each warns, and the second
  // one draws the duplicate error last.
  EXPECT_EQ(checkRelease({{"sdui/cards/b.json", card("promo")}, {"sdui/cards/a.json", card("promo")}}),
            "warning: sdui/cards/a.json: id: file name should be promo.json, so the release reads clearly\n"
            "warning: sdui/cards/b.json: id: file name should be promo.json, so the release reads clearly\n"
            "error: sdui/cards/b.json: id: duplicate id \"promo\", also in sdui/cards/a.json; the app keeps "
            "that one and skips this");
  // Cards and popups do not collide; sub-folders share their kind's ids.
  EXPECT_EQ(checkRelease({{"sdui/cards/promo.json", card("promo")},
                          {"sdui/popups/promo.json", card("promo")},
                          {"sdui/cards/x/promo.json", card("promo")}}),
            "error: sdui/cards/x/promo.json: id: duplicate id \"promo\", also in sdui/cards/promo.json; the app "
            "keeps that one and skips this\n"
            "warning: sdui/popups/promo.json: placement: \"placement\" is not a field of a popup; the app "
            "ignores it");
  // A file with an error claims nothing; the next clean one does.
  EXPECT_EQ(checkRelease({{"sdui/cards/a/p.json", card("p", R"(,"schema":2)")},
                          {"sdui/cards/b/p.json", card("p")},
                          {"sdui/cards/c/p.json", card("p")},
                          {"sdui/cards/d/p.json", card("p", R"(,"schema":3)")}}),
            "error: sdui/cards/a/p.json: schema: must be 1 (the schema apps support), got 2\n"
            "error: sdui/cards/c/p.json: id: duplicate id \"p\", also in sdui/cards/b/p.json; the app keeps "
            "that one and skips this\n"
            "error: sdui/cards/d/p.json: schema: must be 1 (the schema apps support), got 3");
  // Ids compare exactly; a broken id claims nothing.
  EXPECT_EQ(checkRelease({{"sdui/cards/a/p.json", card("p")}, {"sdui/cards/b/p.json", card("p-")},
                          {"sdui/cards/c/p.json", "{}"}}),
            "warning: sdui/cards/b/p.json: id: file name should be p-.json, so the release reads clearly\n"
            "error: sdui/cards/c/p.json: schema: must be 1 (the schema apps support), got nothing\n"
            "error: sdui/cards/c/p.json: id: must be 1-64 lowercase letters, digits or hyphens, got nothing\n"
            "error: sdui/cards/c/p.json: audience: must be \"all\" or \"targeted\", got nothing\n"
            "error: sdui/cards/c/p.json: placement: is required: {\"tabs\": [\"discover\"], \"position\": 3}\n"
            "error: sdui/cards/c/p.json: body: is required");
}

// 39 spacers plus the vstack make 40 components in each file; that neither file reports a count
// finding shows the tally is per file, leaving only the duplicate id.
TEST(ValidateRelease, ComponentCountStartsAfreshForEachFile) {
  std::string children;
  for (int i = 0; i < 39; ++i) children += std::string(i ? "," : "") + R"({"type":"spacer"})";
  std::string def = R"({"schema":1,"id":"a","audience":"all","placement":{"tabs":["discover"],"position":3},)"
                    R"("body":{"type":"vstack","children":[)" + children + "]}}";
  EXPECT_EQ(checkRelease({{"sdui/cards/a.json", def}, {"sdui/cards/b/a.json", def}}),
            "error: sdui/cards/b/a.json: id: duplicate id \"a\", also in sdui/cards/a.json; the app keeps that "
            "one and skips this");
}

}  // namespace
}  // namespace vesk::sdui
