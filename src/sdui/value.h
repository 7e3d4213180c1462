#pragma once
// Decoded JSON values of a definition file. Numbers keep the exact text of
// their literal; only the rules that read a number convert it. An object
// keeps each member name once, in ascending byte order, so lookups can tell
// an absent member from one whose value is null.
//
// Values are move-only, and freeing one walks its tree with an explicit
// stack, so a deeply nested file cannot exhaust the call stack.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vesk::sdui {

class Value;
struct Member;

using Array = std::vector<Value>;

class Object {
 public:
  Object();
  Object(Object&&) noexcept;
  Object& operator=(Object&&) noexcept;
  ~Object();

  // The member's value, or nullptr when the object has no such member.
  const Value* find(std::string_view name) const;
  bool has(std::string_view name) const { return find(name) != nullptr; }
  // The member's value; a null value when the member is absent.
  const Value& get(std::string_view name) const;

  // Members in ascending byte order of their names.
  const std::vector<Member>& members() const { return members_; }
  std::vector<Member>& mutableMembers() { return members_; }

  // Sorts the members by name; of repeated names the last one added stays.
  void finish();

 private:
  std::vector<Member> members_;
};

// The literal text of a JSON number, such as 1.50, 1e2 or -0.
struct Number {
  std::string literal;
};

class Value {
 public:
  Value() = default;  // null
  explicit Value(bool b) : v_(b) {}
  explicit Value(Number n) : v_(std::move(n)) {}
  explicit Value(std::string s) : v_(std::move(s)) {}
  explicit Value(Array a) : v_(std::move(a)) {}
  explicit Value(Object o) : v_(std::move(o)) {}

  Value(Value&& other) noexcept = default;
  Value& operator=(Value&& other) noexcept;
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  ~Value();

  bool isNull() const { return v_.index() == 0; }
  // Each accessor gives nullptr when the value is of another kind.
  const bool* boolean() const { return std::get_if<bool>(&v_); }
  const Number* number() const { return std::get_if<Number>(&v_); }
  const std::string* string() const { return std::get_if<std::string>(&v_); }
  const Array* array() const { return std::get_if<Array>(&v_); }
  const Object* object() const { return std::get_if<Object>(&v_); }
  Array* mutableArray() { return std::get_if<Array>(&v_); }
  Object* mutableObject() { return std::get_if<Object>(&v_); }

 private:
  bool holdsNested() const;
  void moveNestedTo(std::vector<Value>& pending);

  std::variant<std::monostate, bool, Number, std::string, Array, Object> v_;
};

struct Member {
  std::string name;
  Value value;
};

}  // namespace vesk::sdui
