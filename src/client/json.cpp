/*
 * Turns JSON text into JSONValue trees, writes trees back as compact JSON, and copies trees into
 * typed fields. Parsing goes through JSONReader tokens, and build places each token's value with a
 * stack of open containers. Decoder walks a tree field by field, matching member names exactly or
 * without case, and keeps only the first type mismatch as its status. decodeRawObject instead
 * keeps each top-level member of an object as its own compacted JSON text, which appendJSON later
 * writes back verbatim. The JSONValue destructor frees deep trees with an explicit list rather
 * than recursion.
 */
#include "client/json.h"

#include <charconv>

#include "base/json_read.h"
#include "base/json_write.h"
#include "base/utf8.h"

namespace vesk::client {

namespace {

using Token = JSONReader::Token;

// The fault of a text that is not one JSON value.
Error syntaxError(const JSONReader& r) { return makeError("json: " + r.fault()); }

// Builds the values that the reader reports, with an explicit stack of the
// open arrays and objects.
Result<JSONValue> build(JSONReader& r) {
  JSONValue root;
  std::vector<JSONValue*> open;
  // The next value goes into the root when nothing is open, into a new last element of an open
  // array, or into the value of the member that the last Name token added. A vector only grows
  // while its container is on top of the stack, so the pointers to containers deeper in the stack
  // stay valid.
  auto slot = [&]() -> JSONValue& {
    if (open.empty()) return root;
    JSONValue* top = open.back();
    if (top->kind == JSONValue::Kind::Array) return top->items.emplace_back();
    return top->members.back().second;
  };
  for (;;) {
    Token t = r.next();
    switch (t) {
      case Token::BeginObject:
      case Token::BeginArray: {
        JSONValue& v = slot();
        v.kind = t == Token::BeginObject ? JSONValue::Kind::Object : JSONValue::Kind::Array;
        open.push_back(&v);
        continue;
      }
      case Token::EndObject:
      case Token::EndArray: open.pop_back(); continue;
      // The member is added with a null value that the next token fills. Duplicate names are all
      // kept, in order.
      case Token::Name: open.back()->members.emplace_back(std::move(r.text()), JSONValue()); continue;
      case Token::String: slot() = JSONValue::string(std::move(r.text())); continue;
      case Token::Number: {
        JSONValue& v = slot();
        v.kind = JSONValue::Kind::Number;
        // A number keeps its raw text, so 1.50e3 or integers too big for a double are not changed.
        v.text = r.raw();
        continue;
      }
      case Token::True:
      case Token::False: {
        JSONValue& v = slot();
        v.kind = JSONValue::Kind::Bool;
        v.boolean = t == Token::True;
        continue;
      }
      // slot() is still called so that an array gains a null element; the default value is already
      // null.
      case Token::Null: slot(); continue;
      case Token::Fault: return syntaxError(r);
      case Token::End: break;
    }
    break;
  }
  // Any text after the first complete value is a syntax error.
  if (!r.atEnd()) return syntaxError(r);
  return root;
}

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
    // E2 80 A8 and E2 80 A9 are the UTF-8 forms of U+2028 and U+2029.
    if (c == '\xE2' && i + 2 < s.size() && s[i + 1] == '\x80' && (s[i + 2] == '\xA8' || s[i + 2] == '\xA9')) {
      out += s[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
      continue;
    }
    if (inString) {
      out += c;
      // The character after a backslash is copied as it is, so an escaped quote does not end the
      // string.
      if (c == '\\') {
        out += s[++i];
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    // White space is dropped only between tokens; inside strings it stays.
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
  // k walks the field one byte for each rune of name. Ending on k == field.size() keeps a prefix
  // from matching, so "sha" does not match "sha256".
  size_t k = 0;
  for (size_t i = 0; i < name.size();) {
    size_t w;
    char32_t r = decodeRune(name, i, &w);
    i += w;
    // Every other non-ASCII rune maps to 0 and so never matches.
    char c = r < 0x80 ? static_cast<char>(r) : r == 0x212A ? 'K' : r == 0x17F ? 'S' : 0;
    if (c == 0 || k >= field.size() || upper(c) != upper(field[k])) return false;
    ++k;
  }
  return k == field.size();
}

}  // namespace

namespace {

// Only children that have elements or members count as nested; scalars and empty containers are
// freed without going deeper.
bool holdsNested(const JSONValue& v) {
  auto nested = [](const JSONValue& x) { return !x.items.empty() || !x.members.empty(); };
  for (const JSONValue& x : v.items)
    if (nested(x)) return true;
  for (const auto& m : v.members)
    if (nested(m.second)) return true;
  return false;
}

void moveNestedTo(JSONValue& v, std::vector<JSONValue>& pending) {
  for (JSONValue& x : v.items)
    if (!x.items.empty() || !x.members.empty()) pending.push_back(std::move(x));
  for (auto& m : v.members)
    if (!m.second.items.empty() || !m.second.members.empty()) pending.push_back(std::move(m.second));
}

}  // namespace

// Children with content are moved into pending and taken apart one level at a time, so freeing a
// tree such as [[[[...]]]] uses no stack depth per level.
JSONValue::~JSONValue() {
  if (!holdsNested(*this)) return;
  std::vector<JSONValue> pending;
  moveNestedTo(*this, pending);
  while (!pending.empty()) {
    JSONValue v = std::move(pending.back());
    pending.pop_back();
    moveNestedTo(v, pending);
    // v now holds no nested arrays or objects and is freed without recursion.
  }
}

JSONValue JSONValue::string(std::string s) {
  JSONValue v;
  v.kind = Kind::String;
  v.text = std::move(s);
  return v;
}

// std::to_string writes plain decimal, so -5 becomes "-5".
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

// Members are kept in the order given, duplicates included; writeJSON emits them in that order.
JSONValue JSONValue::object(std::vector<std::pair<std::string, JSONValue>> members) {
  JSONValue v;
  v.kind = Kind::Object;
  v.members = std::move(members);
  return v;
}

Result<JSONValue> parseJSON(std::string_view text) {
  JSONReader r(text);
  return build(r);
}

// Number and Raw values are written exactly as their stored text, which must already be valid
// JSON. Arrays and objects are written recursively, without white space.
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

// Only the first mismatch is kept, so later fields cannot overwrite the error that status()
// reports. A number's text is added, as in "number 1".
void Decoder::mismatch(const JSONValue& v, const std::string& where, const char* type) {
  if (err_) return;
  std::string what = kindName(v.kind);
  if (v.kind == JSONValue::Kind::Number) what += " " + v.text;
  err_ = makeError("json: cannot unmarshal " + what + " into " + where + " of type " + type);
}

// A null leaves every field untouched. An exact name match is tried before a case-insensitive one,
// members with no matching field are skipped, and a repeated member runs its field again, so the
// last value wins.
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

// On null, out keeps whatever it held.
void Decoder::string(const JSONValue& v, std::string& out, const std::string& where) {
  if (v.kind == JSONValue::Kind::Null) return;
  if (v.kind != JSONValue::Kind::String) return mismatch(v, where, "string");
  out = v.text;
}

// from_chars must use up the whole text, so "1.50e3", "1.5" and values outside int64 are reported
// as mismatches rather than cut short.
void Decoder::int64(const JSONValue& v, int64_t& out, const std::string& where) {
  if (v.kind == JSONValue::Kind::Null) return;
  if (v.kind != JSONValue::Kind::Number) return mismatch(v, where, "int64");
  int64_t n = 0;
  const char* end = v.text.data() + v.text.size();
  auto [p, ec] = std::from_chars(v.text.data(), end, n);
  if (ec != std::errc() || p != end) return mismatch(v, where, "int64");
  out = n;
}

// Each value goes through string(): a null value stores an empty string, and a non-string also
// stores one after recording the mismatch. A repeated name keeps its last value.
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

// A top-level object gives a map of raw members, null gives an empty optional, and any other value
// gives an error naming its kind. The whole text is checked for syntax first.
Result<std::optional<RawObject>> decodeRawObject(std::string_view text) {
  JSONReader r(text);
  Token first = r.next();
  RawObject obj;
  if (first == Token::BeginObject) {
    // Each member value is kept as the text it spans, from its first token
    // to the token that brings the reader back to the top-level object.
    std::string name;
    size_t begin = 0;
    bool valueStarts = false;
    for (Token t; (t = r.next()) != Token::End;) {
      if (t == Token::Fault) return syntaxError(r);
      // A name at depth 1 belongs to the top-level object; names inside nested objects are part of
      // a member's raw text.
      if (t == Token::Name && r.depth() == 1) {
        name = std::move(r.text());
        valueStarts = true;
        continue;
      }
      // Only the first token after a top-level name marks the start of that member's value.
      if (valueStarts) begin = r.begin();
      valueStarts = false;
      // A nested value is cut out only when its closing token brings the depth back to 1; a scalar
      // is cut out at its own token. The final closing brace drops to depth 0 and is skipped.
      if (r.depth() != 1) continue;
      JSONValue raw;
      raw.kind = JSONValue::Kind::Raw;
      raw.text = compactRaw(text.substr(begin, r.end() - begin));
      // A repeated name overwrites the earlier one, so "alpha" keeps "last".
      obj[name] = std::move(raw);
    }
  } else {
    // A non-object is still read to its end so that a syntax error is reported before the kind
    // error.
    for (Token t = first; t != Token::End; t = r.next())
      if (t == Token::Fault) return syntaxError(r);
  }
  if (!r.atEnd()) return syntaxError(r);
  switch (first) {
    case Token::BeginObject: return std::optional<RawObject>(std::move(obj));
    case Token::Null: return std::optional<RawObject>();
    case Token::BeginArray: return makeError("json: cannot unmarshal array into an object");
    case Token::String: return makeError("json: cannot unmarshal string into an object");
    case Token::Number: return makeError("json: cannot unmarshal number into an object");
    default: return makeError("json: cannot unmarshal bool into an object");
  }
}

}  // namespace vesk::client
