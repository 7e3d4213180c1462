#include "sdui/decode.h"

#include <vector>

#include "base/json_read.h"

namespace vesk::sdui {

namespace {

using Token = JSONReader::Token;

// Builder places each value the reader reports: at the root, as the value
// of the member just named, or at the end of the innermost open array.
class Builder {
 public:
  // The slot of the next value.
  Value* slot() {
    if (Value* s = next_) {
      next_ = nullptr;
      return s;
    }
    return &open_.back()->mutableArray()->emplace_back();
  }
  void open(Value container) {
    Value* s = slot();
    *s = std::move(container);
    open_.push_back(s);
  }
  void close() {
    if (Object* o = open_.back()->mutableObject()) o->finish();
    open_.pop_back();
  }
  void name(std::string& n) {
    auto& members = open_.back()->mutableObject()->mutableMembers();
    members.push_back(Member{std::move(n), Value()});
    next_ = &members.back().value;
  }
  Value& root() { return root_; }

 private:
  Value root_;
  Value* next_ = &root_;      // where the next value goes, unless in an array
  std::vector<Value*> open_;  // arrays and objects being filled, innermost last
};

}  // namespace

Result<Value> decodeValue(std::string_view data) {
  JSONReader r(data);
  Builder b;
  for (;;) {
    switch (r.next()) {
      case Token::BeginObject: b.open(Value(Object())); continue;
      case Token::BeginArray: b.open(Value(Array())); continue;
      case Token::EndObject:
      case Token::EndArray: b.close(); continue;
      case Token::Name: b.name(r.text()); continue;
      case Token::String: *b.slot() = Value(std::move(r.text())); continue;
      case Token::Number: *b.slot() = Value(Number{std::string(r.raw())}); continue;
      case Token::True: *b.slot() = Value(true); continue;
      case Token::False: *b.slot() = Value(false); continue;
      case Token::Null: b.slot(); continue;
      case Token::Fault: return Error("not valid JSON: " + r.fault());
      case Token::End: break;
    }
    break;
  }
  if (!r.atEnd()) return Error("not valid JSON: more than one value in the file");
  return std::move(b.root());
}

Result<Object> decodeObject(std::string_view data) {
  Result<Value> v = decodeValue(data);
  if (!v.ok()) return v.error();
  Object* o = v->mutableObject();
  if (!o) return Error("must be a JSON object");
  return std::move(*o);
}

}  // namespace vesk::sdui
