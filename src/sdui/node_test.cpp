/*
 * Tests the component checker by running each body through runRule at depth 1 with path body, so
 * every expected finding is reported against c.json. The cases cover malformed nodes, the fields
 * and ranges of each leaf component, stacks and the order of their findings, the 40-component
 * limit and the 6-level nesting limit. kNames lists the assets present in the test release, so
 * sources that point at them pass.
 */
#include <gtest/gtest.h>

#include "sdui/checker.h"
#include "sdui/test_helpers.h"

namespace vesk::sdui {
namespace {

// Only these two assets exist, so images/a.png passes for an image and lottie/a.json for a Lottie,
// while a Lottie pointing at images/a.png fails on its folder.
const std::vector<std::string> kNames = {"images/a.png", "lottie/a.json"};

std::string body(const std::string& json) {
  // Checks json as a whole body, with path body at depth 1, the same start that definition uses.
  return testing::runRule(json, [](checker& c, const Value& v) { c.node(v, "body", 1); }, kNames);
}

// Joins n copies of s with sep between them, and an n of zero gives an empty string.
std::string repeat(const std::string& s, int n, const std::string& sep = ",") {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? sep : "") + s;
  return out;
}

// A spacer with no fields is valid and counts as one component, which makes it the filler for the
// limit tests.
const char* kSpacer = R"({"type":"spacer"})";

struct Case {
  std::string json, want;
};

void expectBodies(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(body(c.json), c.want) << c.json;
}

TEST(Node, Shape) {
  const std::string shape = "error: c.json: body: must be a component like {\"type\": \"text\", ...}";
  // An array, a string, null, an object without a type, an empty type and a numeric type all draw
  // the same shape error. Extra members such as x go unreported because the check stops first.
  // Type names are case-sensitive.
  expectBodies({
      {R"([{"type":"spacer"}])", shape},
      {R"("spacer")", shape},
      {R"(null)", shape},
      {R"({})", shape},
      {R"({"type":"","x":1})", shape},
      {R"({"type":3})", shape},
      {R"({"type":"Text","x":1})",
       "error: c.json: body.type: unknown component \"Text\"; the app drops the whole definition"},
      {R"({"type":"coinBalance","size":1})",
       "warning: c.json: body.size: \"size\" is not a field of coinBalance; the app ignores it"},
      {R"({"type":"text","key":"k","children":[]})",
       "warning: c.json: body.children: \"children\" is not a field of text; the app ignores it"},
  });
}

TEST(Node, Leaves) {
  // A null member counts as present and shows as nothing, while an absent optional member passes.
  // In the mixed text case, the findings follow the node code's order: style, maxLines, content,
  // color, then unknown keys.
  expectBodies({
      // text
      {R"({"type":"text","key":"k","style":"title","maxLines":1,"color":{"token":"primary"}})", ""},
      {R"({"type":"text","fallback":"f","maxLines":20})", ""},
      {R"({"type":"text","fallback":"f","maxLines":3.0})", ""},
      {R"({"type":"text","fallback":"f","style":null})",
       "error: c.json: body.style: must be title, headline, body or caption, got nothing"},
      {R"({"type":"text","fallback":"f","style":"Body"})",
       "error: c.json: body.style: must be title, headline, body or caption, got \"Body\""},
      {R"({"type":"text","fallback":"f","maxLines":0})", "error: c.json: body.maxLines: must be from 1 to 20, got 0"},
      {R"({"type":"text","fallback":"f","maxLines":21})", "error: c.json: body.maxLines: must be from 1 to 20, got 21"},
      {R"({"type":"text","fallback":"f","maxLines":-2e1})", "error: c.json: body.maxLines: must be from 1 to 20, got -20"},
      {R"({"type":"text","fallback":"f","maxLines":2.5})",
       "warning: c.json: body.maxLines: must be a whole number; the app ignores 2.5"},
      {R"({"type":"text","fallback":"f","maxLines":"3"})",
       "warning: c.json: body.maxLines: must be a whole number; the app ignores \"3\""},
      {R"({"type":"text","style":1,"maxLines":null,"color":"red","x":1})",
       "error: c.json: body.style: must be title, headline, body or caption, got 1\n"
       "warning: c.json: body.maxLines: must be a whole number; the app ignores nothing\n"
       "error: c.json: body: needs a key or a fallback\n"
       "error: c.json: body.color: colors must be theme tokens like {\"token\": \"primary\"}, got \"red\"\n"
       "warning: c.json: body.x: \"x\" is not a field of text; the app ignores it"},
      {R"({"type":"text","key":1,"fallback":"{name}"})",
       "warning: c.json: body.key: must be text; the app ignores it (got 1)\n"
       "warning: c.json: body.fallback: {name} is shown as written; only {first_name} is filled in"},
      // badge
      {R"({"type":"badge","text":{"key":"new"},"color":{"token":"accent"}})", ""},
      {R"({"type":"badge","color":{"token":"x"}})",
       "error: c.json: body.text: must be {\"key\": \"...\", \"fallback\": \"...\"}\n"
       "error: c.json: body.color: colors must be theme tokens like {\"token\": \"primary\"}, got {\"token\":\"x\"}"},
      {R"({"type":"badge","text":{"fallback":"x","y":1}})",
       "warning: c.json: body.text.y: \"y\" is not a field of text; the app ignores it"},
      // image
      {R"({"type":"image","src":"images/a.png","aspect":10,"cornerRadius":48})", ""},
      {R"({"type":"image","src":"images/a.png","aspect":0.1})", ""},
      {R"({"type":"image","src":"images/a.png","aspect":0})",
       "error: c.json: body.aspect: must be at least 0.1, got 0"},
      {R"({"type":"image","src":"images/a.png","aspect":0.05})",
       "error: c.json: body.aspect: must be at least 0.1, got 0.05"},
      {R"({"type":"image","src":"images/a.png","aspect":10.5})",
       "error: c.json: body.aspect: must be a number from 0 to 10, got 10.5"},
      {R"({"type":"image","aspect":"wide","cornerRadius":49})",
       "error: c.json: body.src: an image must be an asset in this release under images/, got nothing\n"
       "error: c.json: body.aspect: must be a number from 0 to 10, got \"wide\"\n"
       "error: c.json: body.cornerRadius: must be a number from 0 to 48, got 49"},
      // lottie
      {R"({"type":"lottie","src":"lottie/a.json","height":480,"loop":false})", ""},
      {R"({"type":"lottie","src":"images/a.png","height":481,"loop":null})",
       "error: c.json: body.src: a Lottie animation must be an asset in this release under lottie/, got \"images/a.png\"\n"
       "error: c.json: body.height: must be a number from 0 to 480, got 481\n"
       "warning: c.json: body.loop: must be true or false; the app ignores nothing and uses its default"},
      // spacer and avatar
      {R"({"type":"spacer","height":64})", ""},
      {R"({"type":"spacer","height":65})", "error: c.json: body.height: must be a number from 0 to 64, got 65"},
      {R"({"type":"userAvatar","size":120})", ""},
      {R"({"type":"userAvatar","size":121})", "error: c.json: body.size: must be a number from 0 to 120, got 121"},
      // button
      {R"({"type":"button","label":{"key":"go"},"action":{"type":"dismiss"}})", ""},
      {R"({"type":"button","style":"text","label":{"key":"go"},"action":{"type":"dismiss"}})", ""},
      {R"({"type":"button","style":"Primary"})",
       "error: c.json: body.style: must be primary, secondary or text, got \"Primary\"\n"
       "error: c.json: body.label: must be {\"key\": \"...\", \"fallback\": \"...\"}\n"
       "error: c.json: body.action: a button needs an action"},
      {R"({"type":"button","label":{"key":"go"},"action":null})",
       "error: c.json: body.action: must be an action like {\"type\": \"deeplink\", \"url\": \"trov://rewards\"}"},
      {R"({"type":"button","label":{"key":"go"},"action":{"type":"web","url":"http://x"}})",
       "error: c.json: body.action.url: web link must be https://<host>, got \"http://x\""},
      // room, community, gift
      {R"({"type":"room","id":"r1","showJoin":true})", ""},
      {R"({"type":"community","id":"c_1"})", ""},
      {R"({"type":"gift","id":"rose","showPrice":false})", ""},
      {R"({"type":"room","id":"r 1","showJoin":"yes"})",
       "error: c.json: body.id: must be 1-64 letters, digits, _ or -, got \"r 1\"\n"
       "warning: c.json: body.showJoin: must be true or false; the app ignores \"yes\" and uses its default"},
      {R"({"type":"gift","showJoin":true,"showPrice":1})",
       "error: c.json: body.id: must be 1-64 letters, digits, _ or -, got nothing\n"
       "warning: c.json: body.showPrice: must be true or false; the app ignores 1 and uses its default\n"
       "warning: c.json: body.showJoin: \"showJoin\" is not a field of gift; the app ignores it"},
  });
}

TEST(Node, Stacks) {
  const std::string noChild = "error: c.json: body.children: a stack needs at least one child";
  // Children that are absent, empty, an object or null all give the same single children error.
  expectBodies({
      {R"({"type":"hstack","children":[{"type":"spacer"}],"spacing":64,"padding":0,"cornerRadius":48,"background":{"token":"surface"}})", ""},
      {R"({"type":"vstack"})", noChild},
      {R"({"type":"vstack","children":[]})", noChild},
      {R"({"type":"vstack","children":{"type":"spacer"}})", noChild},
      {R"({"type":"vstack","children":null})", noChild},
      // The child's findings, then the stack's numbers and color, then its unknown keys.
      {R"({"type":"vstack","zz":1,"spacing":65,"children":[{"type":"spacer","height":-1}],"padding":-1,"cornerRadius":"4","background":"surface","aa":2})",
       "error: c.json: body.children[0].height: must be a number from 0 to 64, got -1\n"
       "error: c.json: body.spacing: must be a number from 0 to 64, got 65\n"
       "error: c.json: body.padding: must be a number from 0 to 64, got -1\n"
       "error: c.json: body.cornerRadius: must be a number from 0 to 48, got \"4\"\n"
       "error: c.json: body.background: colors must be theme tokens like {\"token\": \"primary\"}, got \"surface\"\n"
       "warning: c.json: body.aa: \"aa\" is not a field of vstack; the app ignores it\n"
       "warning: c.json: body.zz: \"zz\" is not a field of vstack; the app ignores it"},
      // Depth first, in child order.
      {R"({"type":"vstack","children":[{"type":"hstack","children":[1,{"type":"x"}]},{"type":"image"}]})",
       "error: c.json: body.children[0].children[0]: must be a component like {\"type\": \"text\", ...}\n"
       "error: c.json: body.children[0].children[1].type: unknown component \"x\"; the app drops the whole definition\n"
       "error: c.json: body.children[1].src: an image must be an asset in this release under images/, got nothing"},
  });
}

TEST(Node, ComponentLimit) {
  auto stack = [](int children) {
    return R"({"type":"vstack","children":[)" + repeat(kSpacer, children) + "]}";
  };
  // The vstack counts as one, so 39 spacers make 40 and pass. With 40 spacers, children[39] is the
  // 41st component. With 99 the finding still appears only once.
  EXPECT_EQ(body(stack(39)), "");
  EXPECT_EQ(body(stack(40)), "error: c.json: body.children[39]: more than 40 components in one definition");
  EXPECT_EQ(body(stack(99)), "error: c.json: body.children[39]: more than 40 components in one definition");
  // Components past the limit are still checked; the count runs in pre-order.
  std::string nestedStack = R"({"type":"hstack","children":[)" + repeat(kSpacer, 20) + "]}";
  // In pre-order the vstack is 1, the first hstack is 2 and its spacers are 3 to 22, so the second
  // hstack is 23 and its child at index 17 is the 41st. The last spacer's bad height is still
  // reported.
  EXPECT_EQ(body(R"({"type":"vstack","children":[)" + nestedStack + "," + nestedStack +
                 R"(,{"type":"spacer","height":99}]})"),
            "error: c.json: body.children[1].children[17]: more than 40 components in one definition\n"
            "error: c.json: body.children[2].height: must be a number from 0 to 64, got 99");
}

// A chain of stacks from the body down to the given level, holding inner
// there.
std::string chain(int level, const std::string& inner) {
  // Wraps inner in level-1 vstacks, so that when checked from the body at depth 1, inner sits at
  // depth level; for level 1, inner comes back unwrapped.
  std::string out = inner;
  for (int i = level - 1; i >= 1; --i) out = R"({"type":"vstack","children":[)" + out + "]}";
  return out;
}

TEST(Node, DepthLimit) {
  // Five wrapping stacks put the spacer at depth 6, the deepest allowed, so there is no finding.
  EXPECT_EQ(body(chain(6, kSpacer)), "");
  // This is the path of the first node at depth 7: body followed by six children[0] steps.
  std::string path = "body" + repeat(".children[0]", 6, "");
  // Below level 6 nothing is checked or counted: the broken stacks at level
  // 7 draw only the depth finding.
  EXPECT_EQ(body(chain(6, R"({"type":"hstack","children":[{"type":"vstack","children":[{"type":"nope"}]},{"type":"hstack"}]})")),
            "error: c.json: " + path + ": nested deeper than 6 levels\n"
            "error: c.json: " + path.substr(0, path.size() - 3) + "[1]: nested deeper than 6 levels");
  // Components at level 7 are counted, their children are not.
  std::string wide = R"({"type":"hstack","children":[)" +
                     repeat(R"({"type":"vstack","children":[)" + repeat(kSpacer, 10) + "]}", 30) + "]}";
  // The five wrappers, the wide hstack and its 30 vstacks make 36 counted components. The 300
  // spacers below depth 7 are never counted, so no limit finding appears.
  EXPECT_EQ(body(chain(6, wide)).find("components"), std::string::npos);
  // The 41st component, at level 7, is counted before the depth test stops it.
  std::string level5 = R"({"type":"hstack","children":[)" + repeat(kSpacer, 34) +
                       R"(,{"type":"hstack","children":[{"type":"nope"}]}]})";
  // Four wrappers, the level-5 hstack and its 34 spacers make 39, and the inner hstack at depth 6
  // makes 40. nope, at depth 7, is the 41st, so it draws both findings and its unknown type is
  // never examined.
  std::string at41 = "body" + repeat(".children[0]", 4, "") + ".children[34].children[0]";
  EXPECT_EQ(body(chain(5, level5)),
            "error: c.json: " + at41 + ": more than 40 components in one definition\n"
            "error: c.json: " + at41 + ": nested deeper than 6 levels");
}

}  // namespace
}  // namespace vesk::sdui
