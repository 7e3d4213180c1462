#pragma once
// The flag parser every command uses: one or two dashes, "=value" or the
// next argument as value, yes/no flags, whole numbers in several bases,
// the last value wins, -h/-help is a help request, and the first
// positional argument ends the flags.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "cli/env.h"

namespace vesk::cli {

class FlagSet {
 public:
  FlagSet(std::string name, Writer* out);

  // Each definition gives the holder of the flag's value, owned by the set.
  std::string* String(const std::string& name, const std::string& def, const std::string& usage);
  int64_t* Int(const std::string& name, int64_t def, const std::string& usage);
  bool* Bool(const std::string& name, bool def, const std::string& usage);

  // Parses the arguments. On a bad flag it writes the message and the
  // listing to the set's writer and gives the message back; -h and -help
  // give an error of kind HelpRequest after writing the listing.
  Status parse(const Args& args);

  // Arguments left after the flags.
  const Args& args() const { return rest_; }
  const std::string& name() const { return name_; }
  void printDefaults() const;

 private:
  enum class Kind { String, Int, Bool };
  struct Flag {
    Kind kind;
    std::string usage;
    std::string defText;  // default as it appears in the listing
    std::string str;
    int64_t num = 0;
    bool flag = false;
  };
  Flag* define(const std::string& name, Kind kind, const std::string& usage);
  Status fail(const std::string& msg);
  Status setValue(const std::string& name, Flag& f, const std::string& value);

  std::string name_;
  Writer* out_;
  std::map<std::string, std::unique_ptr<Flag>> flags_;
  Args rest_;
};

// newFlags makes the flag set of a command: named "vesk " and the word,
// reporting to the environment's standard error.
FlagSet newFlags(const std::string& command, const Env& env);

struct CommonFlags {
  std::string* file;
  std::string* platform;
  std::string* channel;
};

// commonFlags defines file, platform and channel (in that order).
CommonFlags commonFlags(FlagSet& fs);

// splitPositional takes a leading positional value off the arguments: the
// first argument when it does not begin with "-".
std::pair<std::string, Args> splitPositional(const Args& args);

}  // namespace vesk::cli
