#include "client/json.h"

#include <charconv>
#include <cctype>

#include "base/format.h"
#include "base/json_write.h"
#include "base/utf8.h"

namespace vesk::client {

namespace {

// As deep as the JSON scanners of other tools go; it also keeps the
// recursion of parsing and of destroying a parsed value within the stack.
constexpr size_t kMaxDepth = 10000;

// Parser reads one JSON value by the grammar of RFC 8259. Strings are
// decoded as a lenient reader does: each byte that is not valid UTF-8 and
// each surrogate escape without its partner becomes U+FFFD. Numbers keep
// their literal text, however large.
class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  // Parses the whole input. When spans is given and the value is an
  // object, it receives where each member's value begins and ends.
  Result<JSONValue> parse(std::vector<std::pair<size_t, size_t>>* spans) {
    spans_ = spans;
    JSONValue v;
    skipSpace();
    if (!value(v, 0)) return *err_;
    skipSpace();
    if (i_ < s_.size()) {
      fail("after top-level value");
      return *err_;
    }
    return v;
  }

 private:
  bool fail(const char* context) {
    if (i_ >= s_.size()) {
      err_ = makeError("json: unexpected end of input");
    } else {
      std::string c = s_[i_] == '\'' ? "\\'" : quote(s_.substr(i_, 1));
      if (c.front() == '"') c = c.substr(1, c.size() - 2);
      err_ = makeError("json: invalid character '" + c + "' " + context + " at offset " + std::to_string(i_));
    }
    return false;
  }
  void skipSpace() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }
  bool peek(char c) const { return i_ < s_.size() && s_[i_] == c; }
  bool digit() const { return i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9'; }

  bool value(JSONValue& out, size_t depth) {
    if (i_ >= s_.size()) return fail("");
    switch (s_[i_]) {
      case '{': return object(out, depth + 1);
      case '[': return array(out, depth + 1);
      case '"':
        out.kind = JSONValue::Kind::String;
        return string(out.text);
      case 't': return word("true", out, JSONValue::Kind::Bool, true);
      case 'f': return word("false", out, JSONValue::Kind::Bool, false);
      case 'n': return word("null", out, JSONValue::Kind::Null, false);
    }
    if (peek('-') || digit()) return number(out);
    return fail("looking for beginning of value");
  }

  bool word(std::string_view w, JSONValue& out, JSONValue::Kind kind, bool b) {
    for (char c : w) {
      if (!peek(c)) return fail("in literal");
      ++i_;
    }
    out.kind = kind;
    out.boolean = b;
    return true;
  }

  bool number(JSONValue& out) {
    size_t start = i_;
    if (peek('-')) ++i_;
    if (peek('0')) {
      ++i_;
    } else if (digit()) {
      while (digit()) ++i_;
    } else {
      return fail("in numeric literal");
    }
    if (peek('.')) {
      ++i_;
      if (!digit()) return fail("after decimal point in numeric literal");
      while (digit()) ++i_;
    }
    if (peek('e') || peek('E')) {
      ++i_;
      if (peek('+') || peek('-')) ++i_;
      if (!digit()) return fail("in exponent of numeric literal");
      while (digit()) ++i_;
    }
    out.kind = JSONValue::Kind::Number;
    out.text.assign(s_.substr(start, i_ - start));
    return true;
  }

  // hex4 reads the four hexadecimal digits of a \u escape at p, or -1.
  int hex4(size_t p) const {
    if (p + 4 > s_.size()) return -1;
    int v = 0;
    for (size_t k = p; k < p + 4; ++k) {
      char c = s_[k];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return -1;
      v = v * 16 + d;
    }
    return v;
  }

  bool string(std::string& out) {
    ++i_;  // the opening quote
    out.clear();
    while (i_ < s_.size()) {
      unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c < 0x20) return fail("in string literal");
      if (c >= 0x80) {
        size_t w;
        char32_t r = decodeRune(s_, i_, &w);
        if (r == kRuneError && w == 1) {
          appendRune(out, kRuneError);
        } else {
          out.append(s_.substr(i_, w));
        }
        i_ += w;
        continue;
      }
      if (c != '\\') {
        out += static_cast<char>(c);
        ++i_;
        continue;
      }
      ++i_;
      if (i_ >= s_.size()) return fail("");
      char e = s_[i_];
      const char* simple = nullptr;
      switch (e) {
        case '"': simple = "\""; break;
        case '\\': simple = "\\"; break;
        case '/': simple = "/"; break;
        case 'b': simple = "\b"; break;
        case 'f': simple = "\f"; break;
        case 'n': simple = "\n"; break;
        case 'r': simple = "\r"; break;
        case 't': simple = "\t"; break;
      }
      if (simple) {
        out += simple;
        ++i_;
        continue;
      }
      if (e != 'u') return fail("in string escape code");
      int r = hex4(i_ + 1);
      if (r < 0) {
        ++i_;
        while (i_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
        return fail("in \\u hexadecimal character escape");
      }
      i_ += 5;
      if (r >= 0xD800 && r < 0xE000) {
        // A high surrogate followed by the escape of a low one is a pair;
        // anything else stands for U+FFFD.
        int r2 = i_ + 1 < s_.size() && s_[i_] == '\\' && s_[i_ + 1] == 'u' ? hex4(i_ + 2) : -1;
        if (r < 0xDC00 && r2 >= 0xDC00 && r2 < 0xE000) {
          appendRune(out, 0x10000 + ((static_cast<char32_t>(r) - 0xD800) << 10) + (static_cast<char32_t>(r2) - 0xDC00));
          i_ += 6;
        } else {
          appendRune(out, kRuneError);
        }
        continue;
      }
      appendRune(out, static_cast<char32_t>(r));
    }
    return fail("");
  }

  bool array(JSONValue& out, size_t depth) {
    if (depth > kMaxDepth) return tooDeep();
    ++i_;
    out.kind = JSONValue::Kind::Array;
    skipSpace();
    if (peek(']')) {
      ++i_;
      return true;
    }
    for (;;) {
      out.items.emplace_back();
      skipSpace();
      if (!value(out.items.back(), depth)) return false;
      skipSpace();
      if (peek(']')) {
        ++i_;
        return true;
      }
      if (!peek(',')) return fail("after array element");
      ++i_;
    }
  }

  bool object(JSONValue& out, size_t depth) {
    if (depth > kMaxDepth) return tooDeep();
    auto* spans = depth == 1 ? spans_ : nullptr;
    ++i_;
    out.kind = JSONValue::Kind::Object;
    skipSpace();
    if (peek('}')) {
      ++i_;
      return true;
    }
    for (;;) {
      skipSpace();
      if (!peek('"')) return fail("looking for beginning of object key string");
      std::string key;
      if (!string(key)) return false;
      skipSpace();
      if (!peek(':')) return fail("after object key");
      ++i_;
      skipSpace();
      out.members.emplace_back(std::move(key), JSONValue());
      size_t begin = i_;
      if (!value(out.members.back().second, depth)) return false;
      if (spans) spans->emplace_back(begin, i_);
      skipSpace();
      if (peek('}')) {
        ++i_;
        return true;
      }
      if (!peek(',')) return fail("after object key:value pair");
      ++i_;
    }
  }

  bool tooDeep() {
    err_ = makeError("json: exceeded max depth at offset " + std::to_string(i_));
    return false;
  }

  std::string_view s_;
  size_t i_ = 0;
  Status err_;
  std::vector<std::pair<size_t, size_t>>* spans_ = nullptr;
};

// compactRaw writes a JSON text that is known to be valid without the
// white space between its tokens, and with <, >, &, U+2028 and U+2029
// escaped; everything else, string escapes included, stays as written.
std::string compactRaw(std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  bool inString = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '<' || c == '>' || c == '&') {
      out += "\\u00";
      out += kHex[static_cast<unsigned char>(c) >> 4];
      out += kHex[c & 0xF];
      continue;
    }
    if (c == '\xE2' && i + 2 < s.size() && s[i + 1] == '\x80' && (s[i + 2] == '\xA8' || s[i + 2] == '\xA9')) {
      out += s[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
      continue;
    }
    if (inString) {
      out += c;
      if (c == '\\') {
        out += s[++i];
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    if (c == '"') inString = true;
    out += c;
  }
  return out;
}

const char* kindName(JSONValue::Kind k) {
  switch (k) {
    case JSONValue::Kind::Null: return "null";
    case JSONValue::Kind::Bool: return "bool";
    case JSONValue::Kind::Number: return "number";
    case JSONValue::Kind::String: return "string";
    case JSONValue::Kind::Array: return "array";
    case JSONValue::Kind::Object: return "object";
    case JSONValue::Kind::Raw: return "value";
  }
  return "value";
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// equalFold tells whether a member name matches a field name (ASCII)
// without regard to case. Of the other characters only the Kelvin sign and
// the long s fold onto ASCII letters (k and s).
bool equalFold(std::string_view field, std::string_view name) {
  size_t k = 0;
  for (size_t i = 0; i < name.size();) {
    size_t w;
    char32_t r = decodeRune(name, i, &w);
    i += w;
    char c = r < 0x80 ? static_cast<char>(r) : r == 0x212A ? 'K' : r == 0x17F ? 'S' : 0;
    if (c == 0 || k >= field.size() || upper(c) != upper(field[k])) return false;
    ++k;
  }
  return k == field.size();
}

}  // namespace

JSONValue JSONValue::string(std::string s) {
  JSONValue v;
  v.kind = Kind::String;
  v.text = std::move(s);
  return v;
}

JSONValue JSONValue::integer(int64_t n) {
  JSONValue v;
  v.kind = Kind::Number;
  v.text = std::to_string(n);
  return v;
}

JSONValue JSONValue::array(std::vector<JSONValue> items) {
  JSONValue v;
  v.kind = Kind::Array;
  v.items = std::move(items);
  return v;
}

JSONValue JSONValue::object(std::vector<std::pair<std::string, JSONValue>> members) {
  JSONValue v;
  v.kind = Kind::Object;
  v.members = std::move(members);
  return v;
}

Result<JSONValue> parseJSON(std::string_view text) { return Parser(text).parse(nullptr); }

void appendJSON(std::string& out, const JSONValue& v) {
  switch (v.kind) {
    case JSONValue::Kind::Null:
      out += "null";
      return;
    case JSONValue::Kind::Bool:
      out += v.boolean ? "true" : "false";
      return;
    case JSONValue::Kind::Number:
    case JSONValue::Kind::Raw:
      out += v.text;
      return;
    case JSONValue::Kind::String:
      appendJSONString(out, v.text);
      return;
    case JSONValue::Kind::Array:
      out += '[';
      for (size_t i = 0; i < v.items.size(); ++i) {
        if (i) out += ',';
        appendJSON(out, v.items[i]);
      }
      out += ']';
      return;
    case JSONValue::Kind::Object:
      out += '{';
      for (size_t i = 0; i < v.members.size(); ++i) {
        if (i) out += ',';
        appendJSONString(out, v.members[i].first);
        out += ':';
        appendJSON(out, v.members[i].second);
      }
      out += '}';
      return;
  }
}

std::string writeJSON(const JSONValue& v) {
  std::string out;
  appendJSON(out, v);
  return out;
}

void Decoder::mismatch(const JSONValue& v, const std::string& where, const char* type) {
  if (err_) return;
  std::string what = kindName(v.kind);
  if (v.kind == JSONValue::Kind::Number) what += " " + v.text;
  err_ = makeError("json: cannot unmarshal " + what + " into " + where + " of type " + type);
}

void Decoder::object(const JSONValue& v, const std::string& type, std::initializer_list<Field> fields) {
  if (v.kind == JSONValue::Kind::Null) return;
  if (v.kind != JSONValue::Kind::Object) return mismatch(v, "value", type.c_str());
  for (const auto& [name, value] : v.members) {
    const Field* match = nullptr;
    for (const Field& f : fields) {
      if (f.first == name) {
        match = &f;
        break;
      }
    }
    if (!match) {
      for (const Field& f : fields) {
        if (equalFold(f.first, name)) {
          match = &f;
          break;
        }
      }
    }
    if (match) match->second(value);
  }
}

void Decoder::string(const JSONValue& v, std::string& out, const std::string& where) {
  if (v.kind == JSONValue::Kind::Null) return;
  if (v.kind != JSONValue::Kind::String) return mismatch(v, where, "string");
  out = v.text;
}

void Decoder::int64(const JSONValue& v, int64_t& out, const std::string& where) {
  if (v.kind == JSONValue::Kind::Null) return;
  if (v.kind != JSONValue::Kind::Number) return mismatch(v, where, "int64");
  int64_t n = 0;
  const char* end = v.text.data() + v.text.size();
  auto [p, ec] = std::from_chars(v.text.data(), end, n);
  if (ec != std::errc() || p != end) return mismatch(v, where, "int64");
  out = n;
}

void Decoder::stringMap(const JSONValue& v, std::map<std::string, std::string>& out,
                        const std::string& where) {
  if (v.kind == JSONValue::Kind::Null) return;
  if (v.kind != JSONValue::Kind::Object) return mismatch(v, where, "map of strings");
  for (const auto& [name, value] : v.members) {
    std::string s;
    string(value, s, where);
    out[name] = s;
  }
}

Result<std::optional<RawObject>> decodeRawObject(std::string_view text) {
  std::vector<std::pair<size_t, size_t>> spans;
  Result<JSONValue> v = Parser(text).parse(&spans);
  if (!v) return v.error();
  if (v->kind == JSONValue::Kind::Null) return std::optional<RawObject>();
  if (v->kind != JSONValue::Kind::Object)
    return makeError(std::string("json: cannot unmarshal ") + kindName(v->kind) + " into an object");
  RawObject obj;
  for (size_t i = 0; i < v->members.size(); ++i) {
    JSONValue raw;
    raw.kind = JSONValue::Kind::Raw;
    raw.text = compactRaw(text.substr(spans[i].first, spans[i].second - spans[i].first));
    obj[v->members[i].first] = std::move(raw);
  }
  return std::optional<RawObject>(std::move(obj));
}

}  // namespace vesk::client
