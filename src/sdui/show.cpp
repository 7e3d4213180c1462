#include "sdui/show.h"

#include <vector>

#include "base/json_write.h"

namespace vesk::sdui {

namespace {

constexpr size_t kMaxShown = 60;
constexpr size_t kCut = 57;

// Enough of s for the first kMaxShown + 1 bytes of its escaped form: every
// byte yields at least one, and the cut falls between characters.
std::string_view head(std::string_view s) {
  if (s.size() <= kMaxShown + 4) return s;
  size_t n = kMaxShown + 4;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

void writeString(std::string& out, std::string_view s) {
  std::string_view h = head(s);
  appendJSONString(out, h);
  if (h.size() < s.size()) out.pop_back();  // no closing quote for a cut text
}

void writeScalar(std::string& out, const Value& v) {
  if (v.isNull()) {
    out += "null";
  } else if (const bool* b = v.boolean()) {
    out += *b ? "true" : "false";
  } else if (const Number* n = v.number()) {
    out += head(n->literal);
  } else if (const std::string* s = v.string()) {
    writeString(out, *s);
  }
}

// Writes compact JSON of v until the text is longer than kMaxShown bytes.
// The walk keeps its own stack, so the depth of v costs no call depth.
void writeJSON(std::string& out, const Value& v) {
  struct Frame {
    const Value* v;
    size_t next;  // index of the next element or member to write
  };
  std::vector<Frame> stack;
  auto enter = [&](const Value& x) {
    if (x.array()) {
      out += '[';
      stack.push_back({&x, 0});
    } else if (x.object()) {
      out += '{';
      stack.push_back({&x, 0});
    } else {
      writeScalar(out, x);
    }
  };
  enter(v);
  while (!stack.empty() && out.size() <= kMaxShown) {
    Frame& f = stack.back();
    if (const Array* a = f.v->array()) {
      if (f.next == a->size()) {
        out += ']';
        stack.pop_back();
        continue;
      }
      if (f.next > 0) out += ',';
      enter((*a)[f.next++]);
    } else {
      const auto& members = f.v->object()->members();
      if (f.next == members.size()) {
        out += '}';
        stack.pop_back();
        continue;
      }
      if (f.next > 0) out += ',';
      const Member& m = members[f.next++];
      writeString(out, m.name);
      out += ':';
      enter(m.value);  // may add to stack and invalidate f
    }
  }
}

}  // namespace

std::string show(const Value& v) {
  if (v.isNull()) return "nothing";
  std::string out;
  writeJSON(out, v);
  if (out.size() > kMaxShown) {
    out.resize(kCut);
    out += "...";
  }
  return out;
}

}  // namespace vesk::sdui
