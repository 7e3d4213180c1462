#pragma once
// The process environment handed to every command, and the one shape all
// commands share. Tests build an Env from strings; the entry builds it from
// the process's own streams.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace vesk::cli {

class Reader {
 public:
  virtual ~Reader() = default;
  // Reads up to n bytes; 0 means the end of the input.
  virtual Result<size_t> read(char* buf, size_t n) = 0;
};

class Writer {
 public:
  virtual ~Writer() = default;
  // Writes every byte or reports why not. Nothing is held back in a buffer,
  // so output on two streams keeps the order in which it was written.
  virtual Status write(std::string_view bytes) = 0;
};

struct Env {
  Reader* Stdin = nullptr;
  Writer* Stdout = nullptr;
  Writer* Stderr = nullptr;
  // Value of an environment variable, empty when it is not set.
  std::function<std::string(const std::string&)> Getenv;
  // Folder of the saved credentials.
  std::string ConfigDir;
};

using Args = std::vector<std::string>;
using Command = Status (*)(const Context& ctx, const Args& args, const Env& env);

// Writers and a reader over strings, for tests and tools.
class StringWriter : public Writer {
 public:
  Status write(std::string_view bytes) override {
    text.append(bytes);
    return std::nullopt;
  }
  std::string text;
};

class StringReader : public Reader {
 public:
  explicit StringReader(std::string s) : data_(std::move(s)) {}
  Result<size_t> read(char* buf, size_t n) override {
    size_t k = std::min(n, data_.size() - pos_);
    data_.copy(buf, k, pos_);
    pos_ += k;
    return k;
  }

 private:
  std::string data_;
  size_t pos_ = 0;
};

}  // namespace vesk::cli
