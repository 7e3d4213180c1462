#include "client/json.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <charconv>
#include <cctype>

#include "base/json_write.h"
#include "base/utf8.h"

namespace vesk::client {

namespace {

// Deeper nesting than any answer or configuration needs; it also keeps the
// recursive destruction of a parsed value within the stack.
constexpr size_t kMaxDepth = 10000;

// Builds a JSONValue tree from the reader's events.
class TreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TreeBuilder> {
 public:
  JSONValue root;
  bool tooDeep = false;

  bool Null() { return add(JSONValue()); }
  bool Bool(bool b) {
    JSONValue v;
    v.kind = JSONValue::Kind::Bool;
    v.boolean = b;
    return add(std::move(v));
  }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
    JSONValue v;
    v.kind = JSONValue::Kind::Number;
    v.text.assign(s, n);
    return add(std::move(v));
  }
  bool String(const char* s, rapidjson::SizeType n, bool) {
    return add(JSONValue::string(toValidUTF8(std::string_view(s, n))));
  }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    key_ = toValidUTF8(std::string_view(s, n));
    return true;
  }
  bool StartObject() { return open(JSONValue::Kind::Object); }
  bool EndObject(rapidjson::SizeType) { return close(); }
  bool StartArray() { return open(JSONValue::Kind::Array); }
  bool EndArray(rapidjson::SizeType) { return close(); }

 private:
  struct Open {
    JSONValue value;
    std::string key;  // the key under which it goes into its parent
  };

  bool add(JSONValue v) {
    if (stack_.empty()) {
      root = std::move(v);
    } else if (stack_.back().value.kind == JSONValue::Kind::Array) {
      stack_.back().value.items.push_back(std::move(v));
    } else {
      stack_.back().value.members.emplace_back(std::move(key_), std::move(v));
    }
    return true;
  }
  bool open(JSONValue::Kind kind) {
    if (stack_.size() >= kMaxDepth) {
      tooDeep = true;
      return false;
    }
    Open o;
    o.value.kind = kind;
    o.key = std::move(key_);
    stack_.push_back(std::move(o));
    return true;
  }
  bool close() {
    Open o = std::move(stack_.back());
    stack_.pop_back();
    key_ = std::move(o.key);
    return add(std::move(o.value));
  }

  std::vector<Open> stack_;
  std::string key_;
};

const char* kindName(JSONValue::Kind k) {
  switch (k) {
    case JSONValue::Kind::Null: return "null";
    case JSONValue::Kind::Bool: return "bool";
    case JSONValue::Kind::Number: return "number";
    case JSONValue::Kind::String: return "string";
    case JSONValue::Kind::Array: return "array";
    case JSONValue::Kind::Object: return "object";
  }
  return "value";
}

bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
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

Result<JSONValue> parseJSON(std::string_view text) {
  TreeBuilder builder;
  rapidjson::Reader reader;
  rapidjson::MemoryStream stream(text.data(), text.size());
  constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
  rapidjson::ParseResult ok = reader.Parse<kFlags>(stream, builder);
  if (ok) return std::move(builder.root);
  if (builder.tooDeep) return makeError("json: nested too deeply");
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
    return makeError("json: unexpected end of input");
  std::string why = rapidjson::GetParseError_En(ok.Code());
  if (!why.empty() && why.back() == '.') why.pop_back();
  if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
  return makeError("json: " + why + " at offset " + std::to_string(ok.Offset()));
}

void appendJSON(std::string& out, const JSONValue& v) {
  switch (v.kind) {
    case JSONValue::Kind::Null:
      out += "null";
      return;
    case JSONValue::Kind::Bool:
      out += v.boolean ? "true" : "false";
      return;
    case JSONValue::Kind::Number:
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
  Result<JSONValue> v = parseJSON(text);
  if (!v) return v.error();
  if (v->kind == JSONValue::Kind::Null) return std::optional<RawObject>();
  if (v->kind != JSONValue::Kind::Object)
    return makeError(std::string("json: cannot unmarshal ") + kindName(v->kind) + " into an object");
  RawObject obj;
  for (auto& [name, value] : v->members) obj[name] = std::move(value);
  return std::optional<RawObject>(std::move(obj));
}

}  // namespace vesk::client
