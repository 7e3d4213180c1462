/*
 * Parses command-line flags of three kinds (string, signed 64-bit whole number, yes/no) into value
 * holders owned by a FlagSet. Each definition registers a Flag in a name-ordered map and hands
 * back a pointer to its value. parse walks the arguments, finds each flag by name and converts its
 * text in setValue through parseInt/parseUint or parseBool. Every rejection goes through fail,
 * which writes the message and then the full listing before returning the error; the arguments
 * left after the flags are kept for args().
 */
#include "cli/flags.h"

#include <cstdint>

#include "base/format.h"

namespace vesk::cli {

namespace {

// ASCII-only lower-casing, so base prefixes and hex digits match in either case.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Underscores may only stand between digits, or between a base prefix and
// a digit.
bool underscoreOK(std::string_view s) {
  // saw is the class of the last character: '^' at the start, '0' after a digit or base prefix,
  // '_' after an underscore, '!' after anything else. For "1__0" the second underscore sees '_'
  // and fails; for "0x_1F" the prefix sets '0', so the first underscore is allowed.
  char saw = '^';
  size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool hex = false;
  // Only 0b, 0o and 0x count as prefixes here; a bare leading 0 is an ordinary digit, so "0_7"
  // passes.
  if (s.size() >= 2 && s[0] == '0' && (lower(s[1]) == 'b' || lower(s[1]) == 'o' || lower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    char c = s[i];
    if ((c >= '0' && c <= '9') || (hex && lower(c) >= 'a' && lower(c) <= 'f')) {
      saw = '0';
      continue;
    }
    if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

enum class NumErr { None, Syntax, Range };

// parseUint reads an unsigned number with a base prefix (0x, 0o, 0b, or a
// bare leading 0 for octal) and optional underscores between digits.
NumErr parseUint(std::string_view s, uint64_t* out) {
  if (s.empty()) return NumErr::Syntax;
  std::string_view s0 = s;
  unsigned base = 10;
  // "0x1F" becomes base 16 over "1F", "010" becomes base 8 over "10" (8), and a lone "0" leaves
  // nothing and gives 0. The size check keeps "0x" out of base 16: it falls to the octal branch,
  // where 'x' is no octal digit, so it is a syntax error.
  if (s[0] == '0') {
    if (s.size() >= 3 && lower(s[1]) == 'b') {
      base = 2;
      s.remove_prefix(2);
    } else if (s.size() >= 3 && lower(s[1]) == 'o') {
      base = 8;
      s.remove_prefix(2);
    } else if (s.size() >= 3 && lower(s[1]) == 'x') {
      base = 16;
      s.remove_prefix(2);
    } else {
      base = 8;
      s.remove_prefix(1);
    }
  }
  // Any n at or above cutoff would overflow on n*base. In base 10 the cutoff is UINT64_MAX/10+1 =
  // 1844674407370955162, and ten times that is already past the top. The addition is checked
  // separately below by wrap-around.
  const uint64_t cutoff = UINT64_MAX / base + 1;
  uint64_t n = 0;
  bool underscores = false;
  for (char c : s) {
    unsigned d;
    if (c == '_') {
      underscores = true;
      continue;
    } else if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (lower(c) >= 'a' && lower(c) <= 'z') {
      d = static_cast<unsigned>(lower(c) - 'a' + 10);
    } else {
      return NumErr::Syntax;
    }
    if (d >= base) return NumErr::Syntax;
    // Overflow is reported at the digit where it happens, before any later character is looked at.
    if (n >= cutoff) {
      *out = UINT64_MAX;
      return NumErr::Range;
    }
    n *= base;
    uint64_t n1 = n + d;
    if (n1 < n) {
      *out = UINT64_MAX;
      return NumErr::Range;
    }
    n = n1;
  }
  // The digit loop only skips underscores; their placement is judged afterwards, and only when one
  // was seen. The check gets the text with its prefix, so "0x_1F" passes.
  if (underscores && !underscoreOK(s0)) return NumErr::Syntax;
  *out = n;
  return NumErr::None;
}

NumErr parseInt(std::string_view s, int64_t* out) {
  if (s.empty()) return NumErr::Syntax;
  bool neg = false;
  if (s[0] == '+') {
    s.remove_prefix(1);
  } else if (s[0] == '-') {
    neg = true;
    s.remove_prefix(1);
  }
  uint64_t un = 0;
  NumErr err = parseUint(s, &un);
  if (err == NumErr::Syntax) return err;
  const uint64_t cutoff = uint64_t{1} << 63;
  // Positive values must stay below 2^63, while negative ones may reach it. "-9223372036854775808"
  // is 2^63 and wraps to INT64_MIN through the unsigned negation below; "9223372036854775808" is
  // out of range.
  if (err == NumErr::Range || (!neg && un >= cutoff) || (neg && un > cutoff)) return NumErr::Range;
  *out = neg ? static_cast<int64_t>(0 - un) : static_cast<int64_t>(un);
  return NumErr::None;
}

bool parseBool(std::string_view s, bool* out) {
  // Only these exact spellings are accepted; "yes" or "TrUe" fail.
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (s == t) return *out = true, true;
  }
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (s == f) return *out = false, true;
  }
  return false;
}

}  // namespace

FlagSet::FlagSet(std::string name, Writer* out) : name_(std::move(name)), out_(out) {}

FlagSet::Flag* FlagSet::define(const std::string& name, Kind kind, const std::string& usage) {
  auto f = std::make_unique<Flag>();
  f->kind = kind;
  f->usage = usage;
  Flag* p = f.get();
  // Each Flag is held by a unique_ptr, so the pointer handed out does not move as the map grows.
  flags_[name] = std::move(f);
  return p;
}

std::string* FlagSet::String(const std::string& name, const std::string& def, const std::string& usage) {
  Flag* f = define(name, Kind::String, usage);
  f->str = def;
  // A default equal to the zero value (empty, 0 or false) gets no "(default …)" text in the
  // listing.
  if (!def.empty()) f->defText = quote(def);
  return &f->str;
}

int64_t* FlagSet::Int(const std::string& name, int64_t def, const std::string& usage) {
  Flag* f = define(name, Kind::Int, usage);
  f->num = def;
  if (def != 0) f->defText = std::to_string(def);
  return &f->num;
}

bool* FlagSet::Bool(const std::string& name, bool def, const std::string& usage) {
  Flag* f = define(name, Kind::Bool, usage);
  f->flag = def;
  if (def) f->defText = "true";
  return &f->flag;
}

void FlagSet::printDefaults() const {
  // The listing is built in full and written once; yes/no flags get no type word after their name.
  std::string out = "Usage of " + name_ + ":\n";
  for (const auto& [name, f] : flags_) {  // the map keeps names in byte order
    out += "  -" + name;
    if (f->kind == Kind::String) out += " string";
    if (f->kind == Kind::Int) out += " int";
    out += "\n    \t" + f->usage;
    if (!f->defText.empty()) out += " (default " + f->defText + ")";
    out += '\n';
  }
  if (out_) out_->write(out);
}

// Callers and tests rely on this order: the message line first, then the listing, then the same
// message as the returned error.
Status FlagSet::fail(const std::string& msg) {
  if (out_) out_->write(msg + "\n");
  printDefaults();
  return Error(msg);
}

Status FlagSet::setValue(const std::string& name, Flag& f, const std::string& value) {
  switch (f.kind) {
    case Kind::String:
      f.str = value;
      return std::nullopt;
    case Kind::Int: {
      int64_t n = 0;
      NumErr err = parseInt(value, &n);
      if (err != NumErr::None) {
        std::string reason = err == NumErr::Range ? "value out of range" : "parse error";
        return fail("invalid value " + quote(value) + " for flag -" + name + ": " + reason);
      }
      f.num = n;
      return std::nullopt;
    }
    case Kind::Bool:
      // parseBool writes only on a match, so a rejected value leaves the flag as it was.
      if (!parseBool(value, &f.flag)) {
        return fail("invalid boolean value " + quote(value) + " for -" + name + ": parse error");
      }
      return std::nullopt;
  }
  return std::nullopt;
}

Status FlagSet::parse(const Args& args) {
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& s = args[i];
    // A lone "-", an empty argument or anything not starting with '-' ends the flags and stays in
    // the rest, whereas "--" is consumed.
    if (s.size() < 2 || s[0] != '-') break;
    size_t dashes = 1;
    if (s[1] == '-') {
      dashes = 2;
      if (s.size() == 2) {  // "--" ends the flags and is consumed
        ++i;
        break;
      }
    }
    std::string name = s.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return fail("bad flag syntax: " + s);

    bool hasValue = false;
    std::string value;
    // The search starts at 1 because name[0] cannot be '='. Everything after the first '=' is the
    // value, so "--channel=a=b" sets "a=b" and "--channel=" sets it empty.
    size_t eq = name.find('=', 1);
    if (eq != std::string::npos) {
      value = name.substr(eq + 1);
      hasValue = true;
      name.resize(eq);
    }
    auto it = flags_.find(name);
    if (it == flags_.end()) {
      // help and h count only when no flag of that name is defined. They write the listing without
      // a message line, and any "=value" is ignored.
      if (name == "help" || name == "h") {
        printDefaults();
        return Error("flag: help requested", ErrorKind::HelpRequest);
      }
      return fail("flag provided but not defined: -" + name);
    }
    Flag& f = *it->second;
    // A yes/no flag without "=" is set to true and never takes the next argument.
    if (f.kind == Kind::Bool && !hasValue) {
      f.flag = true;
      continue;
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) return fail("flag needs an argument: -" + name);
      // The next argument is taken whatever it looks like, even "--platform".
      value = args[++i];
    }
    // A repeated flag simply overwrites the earlier value, so the last one wins.
    if (Status err = setValue(name, f, value)) return err;
  }
  rest_.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return std::nullopt;
}

FlagSet newFlags(const std::string& command, const Env& env) {
  return FlagSet("vesk " + command, env.Stderr);
}

CommonFlags commonFlags(FlagSet& fs) {
  CommonFlags c;
  c.file = fs.String("file", "vesk.yaml", "config file");
  c.platform = fs.String("platform", "", "ios or android");
  c.channel = fs.String("channel", "", "channel name, e.g. staging or prod");
  return c;
}

std::pair<std::string, Args> splitPositional(const Args& args) {
  // An empty first argument also counts as positional, so a result of "" does not tell it apart
  // from having no positional at all.
  if (!args.empty() && (args[0].empty() || args[0][0] != '-')) {
    return {args[0], Args(args.begin() + 1, args.end())};
  }
  return {"", args};
}

}  // namespace vesk::cli
