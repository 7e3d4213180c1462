/*
 * A pull reader for JSON: each next() returns one token, and state_ records what may come next
 * (first element, first member, a value after a name, a separator after a value, done or failed).
 * open_ stacks the bracket of each open container, bounded by kJSONMaxNesting, and after() reads
 * its top to choose the allowed separators. begin_ and end_ mark the byte span of the last token,
 * and text_ holds the decoded text of the last string or name. After a fault the message stays in
 * fault_ and next() keeps returning Fault; atEnd() rejects bytes after the top-level value.
 */
#include "base/json_read.h"

#include <array>

#include "base/utf8.h"

namespace vesk {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes that a string holds as they are: all but the quote, the backslash
// and control characters.
constexpr auto kStringByte = [] {
  std::array<bool, 256> t{};
  // True for 0x20 to 0xFF except the quote and backslash; bytes from 0x80 count as plain, so UTF-8
  // runs through the fast loop and is checked once at the end.
  for (int c = 0x20; c < 256; ++c) t[c] = c != '"' && c != '\\';
  return t;
}();

std::string describe(char c) {
  unsigned char b = static_cast<unsigned char>(c);
  // Printable ASCII is shown as the character, except the apostrophe that would clash with the
  // quotes around it; anything else reads like "byte 0x1f".
  if (b >= 0x20 && b < 0x7F && c != '\'') return std::string("character '") + c + "'";
  static const char kHex[] = "0123456789abcdef";
  return std::string("byte 0x") + kHex[b >> 4] + kHex[b & 0xF];
}

}  // namespace

void JSONReader::skipSpace() {
  while (i_ < s_.size() && isSpace(s_[i_])) ++i_;
}

JSONReader::Token JSONReader::fail(std::string text) {
  fault_ = std::move(text);
  state_ = State::Failed;
  return Token::Fault;
}

// A fault at the current position: the end of input, or the byte there.
JSONReader::Token JSONReader::unexpected(const char* where) {
  // Callers pass an empty where only at the end of input, where it is not used; otherwise a
  // message reads like "invalid character 'x' at offset 3 where a value should start".
  if (!more()) return fail("unexpected end of input");
  return fail("invalid " + describe(s_[i_]) + " at offset " + std::to_string(i_) + " " + where);
}

JSONReader::Token JSONReader::next() {
  switch (state_) {
    case State::Value:
      return value();
    case State::FirstElement:
      skipSpace();
      // An empty container closes here; any other ']' reaches value() and is rejected, so "[]"
      // passes but "[1,]" fails.
      if (more() && s_[i_] == ']') return close(Token::EndArray);
      return value();
    case State::FirstMember:
      skipSpace();
      if (more() && s_[i_] == '}') return close(Token::EndObject);
      // name() does not skip space itself, so each caller skips it first.
      return name();
    case State::After:
      return after();
    case State::Done:
      return Token::End;
    case State::Failed:
      break;
  }
  return Token::Fault;
}

bool JSONReader::atEnd() {
  if (state_ != State::Done) return false;
  skipSpace();
  if (!more()) return true;
  // Trailing bytes are recorded as a fault, leaving the reader Failed.
  unexpected("after the top-level value");
  return false;
}

JSONReader::Token JSONReader::value() {
  skipSpace();
  if (!more()) return unexpected("");
  begin_ = i_;
  switch (s_[i_]) {
    case '[':
    case '{':
      return open(s_[i_]);
    case '"':
      if (!string()) return Token::Fault;
      return scalarDone(Token::String);
    case 't': return literal("true", Token::True);
    case 'f': return literal("false", Token::False);
    case 'n': return literal("null", Token::Null);
    default:
      if (s_[i_] == '-' || isDigit(s_[i_])) return number();
      return unexpected("where a value should start");
  }
}

// After a complete value inside an array or object: the next element or
// member, or the end of the container.
JSONReader::Token JSONReader::after() {
  skipSpace();
  if (!more()) return unexpected("");
  char d = s_[i_];
  if (open_.back() == '[') {
    if (d == ',') {
      ++i_;
      return value();
    }
    if (d != ']') return unexpected("after an array element (expected ',' or ']')");
    return close(Token::EndArray);
  }
  if (d == ',') {
    ++i_;
    skipSpace();
    return name();
  }
  if (d != '}') return unexpected("after an object member (expected ',' or '}')");
  return close(Token::EndObject);
}

// Reads a member name and its colon.
JSONReader::Token JSONReader::name() {
  if (!more() || s_[i_] != '"') return unexpected("where a member name should start");
  begin_ = i_;
  if (!string()) return Token::Fault;
  end_ = i_;
  skipSpace();
  if (!more() || s_[i_] != ':') return unexpected("after a member name (expected ':')");
  ++i_;
  state_ = State::Value;
  return Token::Name;
}

JSONReader::Token JSONReader::open(char c) {
  // open_ counts containers already open, so with a limit of N the bracket that would open level
  // N+1 fails; the fuzz harness recognises this message by its "nested deeper" text.
  if (open_.size() >= static_cast<size_t>(kJSONMaxNesting))
    return fail("nested deeper than " + std::to_string(kJSONMaxNesting) + " levels at offset " +
                std::to_string(i_));
  ++i_;
  // end_ right after the bracket makes a Begin token's span the bracket alone.
  end_ = i_;
  open_.push_back(c);
  if (c == '[') {
    state_ = State::FirstElement;
    return Token::BeginArray;
  }
  state_ = State::FirstMember;
  return Token::BeginObject;
}

JSONReader::Token JSONReader::close(Token t) {
  // The End token's span is the closing bracket; scalarDone then chooses After or Done from the
  // depth left.
  begin_ = i_;
  ++i_;
  open_.pop_back();
  return scalarDone(t);
}

// Ends a complete value that began at begin_.
JSONReader::Token JSONReader::scalarDone(Token t) {
  end_ = i_;
  state_ = open_.empty() ? State::Done : State::After;
  return t;
}

JSONReader::Token JSONReader::literal(std::string_view word, Token t) {
  for (char c : word) {
    // Fails at the first differing byte ("trux" points at 'x'); nothing after the word is checked
    // here, so "truex" fails only at the next step.
    if (!more() || s_[i_] != c) return unexpected("in a literal");
    ++i_;
  }
  return scalarDone(t);
}

JSONReader::Token JSONReader::number() {
  auto digits = [&] {
    if (!more() || !isDigit(s_[i_])) return false;
    while (more() && isDigit(s_[i_])) ++i_;
    return true;
  };
  if (s_[i_] == '-') ++i_;
  // A leading zero stands alone: in "012" the number ends after "0" and the '1' is rejected by
  // after() or atEnd(). Only the syntax is checked, never the value, so any length of digits is
  // accepted.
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
  return scalarDone(Token::Number);
}

// Reads the string that starts at the current position into text_.
bool JSONReader::string() {
  ++i_;  // the opening quote
  text_.clear();
  // Bit 0x80 of seen ends up set only if some plain byte was 0x80 or above.
  unsigned char seen = 0;  // the bits of all bytes taken as they are
  size_t start = i_;
  for (;;) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s_.data());
    size_t i = i_, n = s_.size();
    while (i < n && kStringByte[p[i]]) seen |= p[i++];
    i_ = i;
    text_.append(s_.data() + start, i_ - start);
    if (!more()) {
      unexpected("");
      return false;
    }
    char c = s_[i_];
    if (c == '"') {
      ++i_;
      break;
    }
    // A raw byte below 0x20 stops the run and is rejected here.
    if (c != '\\') {
      unexpected("in a string");
      return false;
    }
    if (!escape()) return false;
    // The next run starts right after the escape just decoded.
    start = i_;
  }
  // Escapes add only valid UTF-8, so the bytes taken as they are decide:
  // ASCII alone needs no repair.
  if (seen >= 0x80 && !isValidUTF8(text_)) text_ = toValidUTF8(text_);
  return true;
}

bool JSONReader::hex4(char32_t* r) {
  *r = 0;
  for (int k = 0; k < 4; ++k) {
    if (!more()) {
      unexpected("");
      return false;
    }
    int h = hexValue(s_[i_]);
    if (h < 0) {
      unexpected("in a \\u escape");
      return false;
    }
    *r = *r << 4 | static_cast<char32_t>(h);
    ++i_;
  }
  return true;
}

bool JSONReader::escape() {
  ++i_;  // the backslash
  if (!more()) {
    unexpected("");
    return false;
  }
  char c = s_[i_];
  ++i_;
  switch (c) {
    case '"': text_ += '"'; return true;
    case '\\': text_ += '\\'; return true;
    case '/': text_ += '/'; return true;
    case 'b': text_ += '\b'; return true;
    case 'f': text_ += '\f'; return true;
    case 'n': text_ += '\n'; return true;
    case 'r': text_ += '\r'; return true;
    case 't': text_ += '\t'; return true;
    case 'u': break;
    default:
      // Steps back so the fault offset points at the letter after the backslash.
      --i_;
      unexpected("in an escape sequence");
      return false;
  }
  char32_t r;
  if (!hex4(&r)) return false;
  if (r >= 0xD800 && r < 0xDC00) {
    // A high surrogate counts only with a low one escaped right after it.
    char32_t low = 0;
    // The low half is peeked without hex4, so a failed pair leaves i_ before the second escape,
    // which is then read on its own.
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
      // An unpaired high surrogate becomes kRuneError instead of a fault, one of the lenient cases
      // the fuzz harness excuses.
      r = kRuneError;
    }
  } else if (r >= 0xDC00 && r < 0xE000) {
    // A lone low surrogate is replaced the same way.
    r = kRuneError;
  }
  appendRune(text_, r);
  return true;
}

}  // namespace vesk
