#include "sdui/decode.h"

#include <string>
#include <vector>

#include "base/utf8.h"

namespace vesk::sdui {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string describe(char c) {
  unsigned char b = static_cast<unsigned char>(c);
  if (b >= 0x20 && b < 0x7F && c != '\'') return std::string("character '") + c + "'";
  static const char kHex[] = "0123456789abcdef";
  return std::string("byte 0x") + kHex[b >> 4] + kHex[b & 0xF];
}

// Decoder reads one value with an explicit stack of the arrays and objects
// still open, so the depth of the text never becomes depth of calls.
class Decoder {
 public:
  explicit Decoder(std::string_view s) : s_(s) {}

  // Reads one value into root and leaves the position after it.
  bool read(Value& root);
  // Whether only white space is left.
  bool atEnd() {
    skipSpace();
    return !more();
  }
  const std::string& fault() const { return fault_; }

 private:
  bool more() const { return i_ < s_.size(); }
  void skipSpace() {
    while (i_ < s_.size() && isSpace(s_[i_])) ++i_;
  }
  bool fail(std::string text) {
    fault_ = std::move(text);
    return false;
  }
  // A fault at the current position: the end of input, or the byte there.
  bool unexpected(const char* where) {
    if (!more()) return fail("unexpected end of input");
    return fail("invalid " + describe(s_[i_]) + " at offset " + std::to_string(i_) + " " + where);
  }

  bool scalar(Value* slot);
  bool openContainer(Value* slot, Value container);
  bool memberName(Object& o, Value** slot);
  bool string(std::string& out);
  bool escape(std::string& out);
  bool hex4(char32_t* r);
  bool number(Value* slot);
  bool literal(std::string_view word, Value* slot, Value v);

  std::string_view s_;
  size_t i_ = 0;
  std::vector<Value*> open_;  // arrays and objects being filled, innermost last
  std::string fault_;
};

bool Decoder::read(Value& root) {
  Value* slot = &root;
  for (;;) {
    // A value goes into slot: a scalar is done at once, an array or
    // object is opened and its first element or member, if any, begun.
    skipSpace();
    if (!more()) return unexpected("");
    char c = s_[i_];
    bool opened = false;
    if (c == '[' || c == '{') {
      if (!openContainer(slot, c == '[' ? Value(Array()) : Value(Object()))) return false;
      skipSpace();
      char close = c == '[' ? ']' : '}';
      if (more() && s_[i_] == close) {
        ++i_;
        if (Object* o = open_.back()->mutableObject()) o->finish();
        open_.pop_back();
      } else if (Array* a = open_.back()->mutableArray()) {
        a->emplace_back();
        slot = &a->back();
        opened = true;
      } else {
        if (!memberName(*open_.back()->mutableObject(), &slot)) return false;
        opened = true;
      }
    } else if (!scalar(slot)) {
      return false;
    }
    if (opened) continue;

    // After a complete value: close containers or begin the next element.
    for (;;) {
      if (open_.empty()) return true;
      Value* top = open_.back();
      skipSpace();
      if (!more()) return unexpected("");
      char d = s_[i_];
      if (Array* a = top->mutableArray()) {
        if (d == ',') {
          ++i_;
          a->emplace_back();
          slot = &a->back();
          break;
        }
        if (d != ']') return unexpected("after an array element (expected ',' or ']')");
        ++i_;
        open_.pop_back();
      } else {
        Object* o = top->mutableObject();
        if (d == ',') {
          ++i_;
          skipSpace();
          if (!memberName(*o, &slot)) return false;
          break;
        }
        if (d != '}') return unexpected("after an object member (expected ',' or '}')");
        ++i_;
        o->finish();
        open_.pop_back();
      }
    }
  }
}

bool Decoder::openContainer(Value* slot, Value container) {
  if (open_.size() >= static_cast<size_t>(maxNesting))
    return fail("nested deeper than " + std::to_string(maxNesting) + " levels at offset " +
                std::to_string(i_));
  ++i_;
  *slot = std::move(container);
  open_.push_back(slot);
  return true;
}

// Reads a member name and its colon, and adds the member whose value is to
// be read next.
bool Decoder::memberName(Object& o, Value** slot) {
  if (!more() || s_[i_] != '"') return unexpected("where a member name should start");
  std::string name;
  if (!string(name)) return false;
  skipSpace();
  if (!more() || s_[i_] != ':') return unexpected("after a member name (expected ':')");
  ++i_;
  auto& members = o.mutableMembers();
  members.push_back(Member{std::move(name), Value()});
  *slot = &members.back().value;
  return true;
}

bool Decoder::scalar(Value* slot) {
  switch (s_[i_]) {
    case '"': {
      std::string text;
      if (!string(text)) return false;
      *slot = Value(std::move(text));
      return true;
    }
    case 't': return literal("true", slot, Value(true));
    case 'f': return literal("false", slot, Value(false));
    case 'n': return literal("null", slot, Value());
    default:
      if (s_[i_] == '-' || isDigit(s_[i_])) return number(slot);
      return unexpected("where a value should start");
  }
}

bool Decoder::literal(std::string_view word, Value* slot, Value v) {
  for (char c : word) {
    if (!more() || s_[i_] != c) return unexpected("in a literal");
    ++i_;
  }
  *slot = std::move(v);
  return true;
}

bool Decoder::number(Value* slot) {
  size_t start = i_;
  auto digits = [&] {
    if (!more() || !isDigit(s_[i_])) return false;
    while (more() && isDigit(s_[i_])) ++i_;
    return true;
  };
  if (s_[i_] == '-') ++i_;
  if (more() && s_[i_] == '0') {
    ++i_;
  } else if (!digits()) {
    return unexpected("in a number");
  }
  if (more() && s_[i_] == '.') {
    ++i_;
    if (!digits()) return unexpected("in a number");
  }
  if (more() && (s_[i_] == 'e' || s_[i_] == 'E')) {
    ++i_;
    if (more() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
    if (!digits()) return unexpected("in a number");
  }
  *slot = Value(Number{std::string(s_.substr(start, i_ - start))});
  return true;
}

bool Decoder::string(std::string& out) {
  ++i_;  // the opening quote
  bool plain = true;  // only ASCII so far, which needs no UTF-8 repair
  size_t start = i_;
  for (;;) {
    while (more()) {
      unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      if (c >= 0x80) plain = false;
      ++i_;
    }
    out.append(s_.data() + start, i_ - start);
    if (!more()) return unexpected("");
    char c = s_[i_];
    if (c == '"') {
      ++i_;
      break;
    }
    if (c != '\\') return unexpected("in a string");
    if (!escape(out)) return false;
    start = i_;
  }
  if (!plain) out = toValidUTF8(out);
  return true;
}

bool Decoder::hex4(char32_t* r) {
  *r = 0;
  for (int k = 0; k < 4; ++k) {
    if (!more()) return unexpected("");
    int h = hexValue(s_[i_]);
    if (h < 0) return unexpected("in a \\u escape");
    *r = *r << 4 | static_cast<char32_t>(h);
    ++i_;
  }
  return true;
}

bool Decoder::escape(std::string& out) {
  ++i_;  // the backslash
  if (!more()) return unexpected("");
  char c = s_[i_];
  ++i_;
  switch (c) {
    case '"': out += '"'; return true;
    case '\\': out += '\\'; return true;
    case '/': out += '/'; return true;
    case 'b': out += '\b'; return true;
    case 'f': out += '\f'; return true;
    case 'n': out += '\n'; return true;
    case 'r': out += '\r'; return true;
    case 't': out += '\t'; return true;
    case 'u': break;
    default:
      --i_;
      return unexpected("in an escape sequence");
  }
  char32_t r;
  if (!hex4(&r)) return false;
  if (r >= 0xD800 && r < 0xDC00) {
    // A high surrogate counts only with a low one escaped right after it.
    char32_t low = 0;
    bool pair = s_.substr(i_, 2) == "\\u" && i_ + 6 <= s_.size();
    if (pair) {
      for (size_t k = i_ + 2; k < i_ + 6; ++k) {
        int h = hexValue(s_[k]);
        if (h < 0) {
          pair = false;
          break;
        }
        low = low << 4 | static_cast<char32_t>(h);
      }
    }
    if (pair && low >= 0xDC00 && low < 0xE000) {
      i_ += 6;
      r = 0x10000 + ((r - 0xD800) << 10) + (low - 0xDC00);
    } else {
      r = kRuneError;
    }
  } else if (r >= 0xDC00 && r < 0xE000) {
    r = kRuneError;
  }
  appendRune(out, r);
  return true;
}

}  // namespace

Result<Value> decodeValue(std::string_view data) {
  Decoder d(data);
  Value root;
  if (!d.read(root)) return Error("not valid JSON: " + d.fault());
  if (!d.atEnd()) return Error("not valid JSON: more than one value in the file");
  return root;
}

Result<Object> decodeObject(std::string_view data) {
  Result<Value> v = decodeValue(data);
  if (!v.ok()) return v.error();
  Object* o = v->mutableObject();
  if (!o) return Error("must be a JSON object");
  return std::move(*o);
}

}  // namespace vesk::sdui
