#pragma once
// Reading JSON text (RFC 8259) one token at a time, for the readers that
// build values of their own. Numbers are handed over as their literal text,
// so no literal is too large to read; strings are made valid UTF-8 (each
// byte that is not, and each surrogate escape without its partner, becomes
// U+FFFD). Arrays and objects may nest kJSONMaxNesting deep; the reader
// keeps the open ones on a stack of its own and never recurses.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// Arrays and objects may nest this deep; one level more is a fault.
constexpr int kJSONMaxNesting = 10000;

class JSONReader {
 public:
  enum class Token {
    BeginObject,
    EndObject,
    BeginArray,
    EndArray,
    Name,  // a member name; its colon has been read
    String,
    Number,
    True,
    False,
    Null,
    End,    // the one top-level value is complete
    Fault,  // the text is not JSON; fault() says why
  };

  explicit JSONReader(std::string_view text) : s_(text) {}

  // The next token. After End or Fault, the same again.
  Token next();

  // The contents of the last Name or String token. The caller may move it
  // away.
  std::string& text() { return text_; }
  // Where the last token begins in the input, and the offset just after it.
  size_t begin() const { return begin_; }
  size_t end() const { return end_; }
  // The input text of the last token, such as the literal of a Number.
  std::string_view raw() const { return s_.substr(begin_, end_ - begin_); }
  // The number of arrays and objects open after the last token.
  size_t depth() const { return open_.size(); }

  // Why the reading failed, such as "unexpected end of input" or "invalid
  // character '}' at offset 7 where a member name should start".
  const std::string& fault() const { return fault_; }

  // After End: whether nothing but white space follows the value. When
  // something does, that is the fault.
  bool atEnd();

 private:
  enum class State { Value, FirstElement, FirstMember, After, Done, Failed };

  bool more() const { return i_ < s_.size(); }
  void skipSpace();
  Token unexpected(const char* where);
  Token fail(std::string text);

  Token value();
  Token name();
  Token after();
  Token open(char c);
  Token close(Token t);
  Token scalarDone(Token t);
  Token literal(std::string_view word, Token t);
  Token number();
  bool string();
  bool escape();
  bool hex4(char32_t* r);

  std::string_view s_;
  size_t i_ = 0;
  size_t begin_ = 0, end_ = 0;
  State state_ = State::Value;
  std::vector<char> open_;  // '[' or '{' of each open container, innermost last
  std::string text_;
  std::string fault_;
};

}  // namespace vesk
