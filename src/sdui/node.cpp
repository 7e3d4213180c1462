// The component tree of a definition's body.

#include <map>

#include "base/format.h"
#include "sdui/checker.h"
#include "sdui/show.h"

namespace vesk::sdui {

namespace {

// Both stack kinds share this one key set.
const StringSet stackKeys = set({"type", "children", "spacing", "padding", "background", "cornerRadius"});

// Gives the allowed member names for each component type. A type missing here is reported as
// unknown, and that node is checked no further.
const std::map<std::string, StringSet, std::less<>> componentKeys = {
    {"vstack", stackKeys},
    {"hstack", stackKeys},
    {"text", set({"type", "key", "fallback", "style", "maxLines", "color"})},
    {"image", set({"type", "src", "aspect", "cornerRadius"})},
    {"lottie", set({"type", "src", "height", "loop"})},
    {"button", set({"type", "label", "style", "action"})},
    {"badge", set({"type", "text", "color"})},
    {"spacer", set({"type", "height"})},
    {"userAvatar", set({"type", "size"})},
    {"room", set({"type", "id", "showJoin"})},
    {"community", set({"type", "id", "showJoin"})},
    {"coinBalance", set({"type"})},
    {"gift", set({"type", "id", "showPrice"})},
};

const StringSet textStyles = set({"title", "headline", "body", "caption"});
const StringSet buttonStyles = set({"primary", "secondary", "text"});

// Limits apply per definition: 40 components counted across the whole body, and nesting to depth
// 6, where the body is depth 1.
constexpr int maxComponents = 40;
constexpr int maxDepth = 6;

// The value of a style member, or def when the member is absent.
bool styleIn(const Object& o, const StringSet& styles, std::string_view def) {
  const Value* v = o.find("style");
  // An absent style is judged by the default, which both callers pass from their own set, so only
  // a present style can fail. A null or non-string style always fails.
  if (!v) return styles.contains(def);
  const std::string* s = v->string();
  return s && styles.contains(*s);
}

}  // namespace

void checker::node(const Value& v, const std::string& path, int depth) {
  // The count runs before the depth test, so a node one level too deep still counts, but its
  // children are never visited. tooMany limits the finding to one, at the 41st node, and checking
  // goes on past it.
  ++components;
  if (components > maxComponents && !tooMany) {
    tooMany = true;
    errorf(path, "more than " + std::to_string(maxComponents) + " components in one definition");
  }
  if (depth > maxDepth) {
    errorf(path, "nested deeper than " + std::to_string(maxDepth) + " levels");
    return;
  }
  const Object* o = v.object();
  const std::string* type = o ? o->get("type").string() : nullptr;
  // Anything other than an object with a non-empty string type gets one shape error, and its other
  // members are left unchecked.
  if (!type || type->empty()) {
    errorf(path, "must be a component like {\"type\": \"text\", ...}");
    return;
  }
  auto keys = componentKeys.find(*type);
  if (keys == componentKeys.end()) {
    errorf(join(path, "type"), "unknown component " + quote(*type) + "; the app drops the whole definition");
    return;
  }

  const std::string& t = *type;
  if (t == "text") {
    if (!styleIn(*o, textStyles, "body"))
      errorf(join(path, "style"),
             "must be title, headline, body or caption, got " + show(o->get("style")));
    if (const Value* lines = o->find("maxLines")) {
      std::optional<int64_t> n = integer(*lines);
      // A fractional or non-number maxLines is only a warning, while a whole number outside 1 to
      // 20 is an error, so -2e1 reads as -20 and fails.
      if (!n)
        warnf(join(path, "maxLines"), "must be a whole number; the app ignores " + show(*lines));
      else if (*n < 1 || *n > 20)
        errorf(join(path, "maxLines"), "must be from 1 to 20, got " + std::to_string(*n));
    }
    textContent(*o, path);
    color(*o, path, "color");
  } else if (t == "badge") {
    text(o->get("text"), join(path, "text"));
    color(*o, path, "color");
  } else if (t == "image") {
    asset(*o, path, "images/", "", "an image");
    std::optional<double> aspect = number(*o, path, "aspect", 10);
    // number reports values outside 0 to 10. The 0.1 floor applies only when number yields a
    // value, so 0 and 0.05 fail here while 0.1 passes.
    if (aspect && *aspect < 0.1)
      errorf(join(path, "aspect"), "must be at least 0.1, got " + formatG(*aspect));
    number(*o, path, "cornerRadius", 48);
  } else if (t == "lottie") {
    asset(*o, path, "lottie/", ".json", "a Lottie animation");
    number(*o, path, "height", 480);
    optionalBool(*o, path, "loop");
  } else if (t == "spacer") {
    number(*o, path, "height", 64);
  } else if (t == "button") {
    if (!styleIn(*o, buttonStyles, "primary"))
      errorf(join(path, "style"), "must be primary, secondary or text, got " + show(o->get("style")));
    text(o->get("label"), join(path, "label"));
    if (const Value* a = o->find("action"))
      action(*a, join(path, "action"));
    else
      errorf(join(path, "action"), "a button needs an action");
  } else if (t == "vstack" || t == "hstack") {
    const Array* children = o->get("children").array();
    // Missing, null, empty or non-array children give one error. A non-empty array is walked depth
    // first, each child one level deeper, before the stack's own numbers and background, which are
    // checked even when the children are bad.
    if (!children || children->empty())
      errorf(join(path, "children"), "a stack needs at least one child");
    if (children) {
      for (size_t i = 0; i < children->size(); ++i)
        node((*children)[i], path + ".children[" + std::to_string(i) + "]", depth + 1);
    }
    number(*o, path, "spacing", 64);
    number(*o, path, "padding", 64);
    number(*o, path, "cornerRadius", 48);
    color(*o, path, "background");
  } else if (t == "room" || t == "community") {
    entity(*o, path);
    optionalBool(*o, path, "showJoin");
  } else if (t == "gift") {
    entity(*o, path);
    optionalBool(*o, path, "showPrice");
  } else if (t == "userAvatar") {
    number(*o, path, "size", 120);
  }
  // coinBalance has no fields besides its type.

  unknownKeys(*o, path, keys->second, t);
}

}  // namespace vesk::sdui
