#pragma once
// JSON as the tool reads and writes it on the wire and in its own files.
//
// Reading: the input must be exactly one JSON value (white space around it
// allowed). Numbers keep their literal text; strings are made valid UTF-8
// (each invalid byte, and each surrogate escape without its partner,
// becomes U+FFFD); arrays and objects nest at most kJSONMaxNesting deep.
// Syntax errors are the token reader's (base/json_read.h) after "json: ".
// A Decoder then fills records: member names match field names regardless
// of case, an exact match preferred; other members are ignored; null leaves
// a field as it was; a later duplicate wins; a value of the wrong type is
// reported after the rest of the value has been decoded.
//
// Writing: compact, strings escaped by appendJSONString, numbers as their
// literal text, members in the order they are held.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace vesk::client {

struct JSONValue {
  // Raw is JSON text kept as it was written (compacted), written unchanged.
  enum class Kind { Null, Bool, Number, String, Array, Object, Raw };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::string text;  // a number's literal, a string's contents, or raw JSON
  std::vector<JSONValue> items;
  std::vector<std::pair<std::string, JSONValue>> members;  // in order, duplicates kept

  JSONValue() = default;
  JSONValue(const JSONValue&) = default;
  JSONValue(JSONValue&&) noexcept = default;
  JSONValue& operator=(const JSONValue&) = default;
  JSONValue& operator=(JSONValue&&) noexcept = default;
  // Frees nested arrays and objects with an explicit stack, so that a
  // deeply nested answer cannot exhaust the call stack.
  ~JSONValue();

  static JSONValue null() { return {}; }
  static JSONValue string(std::string s);
  static JSONValue integer(int64_t n);
  static JSONValue array(std::vector<JSONValue> items);
  // Members are written in the order given.
  static JSONValue object(std::vector<std::pair<std::string, JSONValue>> members);
};

Result<JSONValue> parseJSON(std::string_view text);

void appendJSON(std::string& out, const JSONValue& v);
std::string writeJSON(const JSONValue& v);

// Decoder fills fields from a parsed value and keeps the first type error.
class Decoder {
 public:
  using Field = std::pair<std::string_view, std::function<void(const JSONValue&)>>;

  // Matches the members of an object to fields; type names the record in
  // error messages. A non-object (other than null) is a type error.
  void object(const JSONValue& v, const std::string& type, std::initializer_list<Field> fields);
  void string(const JSONValue& v, std::string& out, const std::string& where);
  void int64(const JSONValue& v, int64_t& out, const std::string& where);
  void stringMap(const JSONValue& v, std::map<std::string, std::string>& out,
                 const std::string& where);
  template <typename T, typename F>
  void list(const JSONValue& v, std::vector<T>& out, const std::string& where, F elem);

  // The first type error met, if any.
  const Status& status() const { return err_; }

 private:
  void mismatch(const JSONValue& v, const std::string& where, const char* type);
  Status err_;
};

// A JSON object whose member values stay raw JSON (Kind::Raw, with the
// escapes and number forms as written), as a map: the members are written
// sorted by name, and a repeated name keeps its last value.
using RawObject = std::map<std::string, JSONValue>;

// decodeRawObject reads text that must hold one JSON object or null (which
// gives no object).
Result<std::optional<RawObject>> decodeRawObject(std::string_view text);

template <typename T, typename F>
void Decoder::list(const JSONValue& v, std::vector<T>& out, const std::string& where, F elem) {
  if (v.kind == JSONValue::Kind::Null) return;
  if (v.kind != JSONValue::Kind::Array) return mismatch(v, where, "list");
  out.clear();
  out.reserve(v.items.size());
  for (const JSONValue& item : v.items) {
    out.emplace_back();
    elem(item, out.back());
  }
}

}  // namespace vesk::client
