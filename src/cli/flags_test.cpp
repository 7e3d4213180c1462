/*
 * Tests the flag parser through a rollout-like set that holds every flag kind. The tests cover
 * value forms, number bases and limits, yes/no spellings, error messages with the listing that
 * follows them, help requests and splitPositional.
 */
#include "cli/flags.h"

#include <gtest/gtest.h>

namespace vesk::cli {
namespace {

// Names appear in byte order rather than definition order; only non-zero defaults are shown, the
// string one quoted.
const char kRolloutListing[] =
    "Usage of vesk rollout:\n"
    "  -channel string\n"
    "    \tchannel name, e.g. staging or prod\n"
    "  -file string\n"
    "    \tconfig file (default \"vesk.yaml\")\n"
    "  -pct int\n"
    "    \tpercent of devices (0-100) (default -1)\n"
    "  -platform string\n"
    "    \tios or android\n";

// Holds the error, everything the set wrote, and each flag's value after one parse.
struct Parsed {
  Status err;
  std::string out;
  std::string file, platform, channel;
  int64_t pct = 0;
  bool yes = false;
  Args rest;
};

// A flag set with every kind of flag, like rollout's plus a yes/no flag.
Parsed parse(const Args& args) {
  StringWriter w;
  FlagSet fs("vesk rollout", &w);
  CommonFlags c = commonFlags(fs);
  int64_t* pct = fs.Int("pct", -1, "percent of devices (0-100)");
  bool* yes = fs.Bool("yes", false, "confirm");
  Parsed p;
  p.err = fs.parse(args);
  // Values are copied out through the returned pointers while the set that owns them still exists.
  p.out = w.text;
  p.file = *c.file;
  p.platform = *c.platform;
  p.channel = *c.channel;
  p.pct = *pct;
  p.yes = *yes;
  p.rest = fs.args();
  return p;
}

TEST(Flags, ListingFormat) {
  StringWriter w;
  FlagSet fs("vesk rollout", &w);
  commonFlags(fs);
  fs.Int("pct", -1, "percent of devices (0-100)");
  fs.printDefaults();
  EXPECT_EQ(w.text, kRolloutListing);

  StringWriter w2;
  FlagSet rv("vesk revert", &w2);
  rv.Bool("yes", false, "confirm: every device on this channel drops all OTA content");
  rv.Int("rollout", 100, "percent of devices (0-100)");
  rv.printDefaults();
  // A yes/no flag has no type word and, with default false, no default text.
  EXPECT_EQ(w2.text,
            "Usage of vesk revert:\n"
            "  -rollout int\n"
            "    \tpercent of devices (0-100) (default 100)\n"
            "  -yes\n"
            "    \tconfirm: every device on this channel drops all OTA content\n");
}

TEST(Flags, ValueForms) {
  for (const Args& args : {Args{"--pct=5"}, Args{"-pct", "5"}, Args{"--pct", "5"}, Args{"-pct=5"}}) {
    Parsed p = parse(args);
    EXPECT_FALSE(p.err);
    EXPECT_EQ(p.pct, 5);
  }
  // A value-taking flag consumes the next argument even when it starts with dashes, so
  // "--platform" becomes the channel and "ios" ends the flags.
  Parsed p = parse({"--channel", "--platform", "ios", "--pct", "5"});
  EXPECT_FALSE(p.err);
  EXPECT_EQ(p.channel, "--platform");
  EXPECT_EQ(p.pct, -1);  // "ios" ended the flags
  EXPECT_EQ(p.rest, (Args{"ios", "--pct", "5"}));

  // The last value wins, and "--" is consumed while everything after it is kept.
  p = parse({"--channel=a", "--channel=b", "--yes", "--", "--pct", "3"});
  EXPECT_FALSE(p.err);
  EXPECT_EQ(p.channel, "b");
  EXPECT_TRUE(p.yes);
  EXPECT_EQ(p.rest, (Args{"--pct", "3"}));

  // A lone "-" ends the flags and stays in the rest.
  p = parse({"-", "--pct", "3"});
  EXPECT_EQ(p.rest, (Args{"-", "--pct", "3"}));
  p = parse({"--channel=", "x"});
  EXPECT_EQ(p.channel, "");
  p = parse({"--channel=a=b"});
  EXPECT_EQ(p.channel, "a=b");
}

TEST(Flags, WholeNumbers) {
  struct Case {
    const char* in;
    int64_t want;
  } ok[] = {{"010", 8},       {"0x1F", 31},     {"0X1f", 31},      {"0o17", 15},
            {"0b101", 5},     {"-0b101", -5},   {"+42", 42},       {"1_000", 1000},
            {"0x_1F", 31},    {"0", 0},         {"-0", 0},         {"9223372036854775807", INT64_MAX},
            {"-9223372036854775808", INT64_MIN}};
  // "010" is octal (8), and "0x_1F" passes because the prefix counts as a digit before the
  // underscore.
  for (const auto& c : ok) {
    Parsed p = parse({"--pct", c.in});
    EXPECT_FALSE(p.err) << c.in;
    EXPECT_EQ(p.pct, c.want) << c.in;
  }
  struct Bad {
    const char* in;
    const char* reason;
  } bad[] = {{"abc", "parse error"},  {"", "parse error"},   {"1.5", "parse error"}, {"08", "parse error"},
             {"0x", "parse error"},   {"_1", "parse error"}, {"1_", "parse error"},  {"1__0", "parse error"},
             {"+", "parse error"},    {"- 1", "parse error"},
             {"9223372036854775808", "value out of range"},
             {"-9223372036854775809", "value out of range"},
             {"99999999999999999999999", "value out of range"}};
  // "08" fails because 8 is no octal digit, and "0x" is read as octal 0 followed by 'x'. The value
  // 2^63 is out of range only without a minus sign.
  for (const auto& c : bad) {
    Parsed p = parse({"--pct", c.in});
    ASSERT_TRUE(p.err) << c.in;
    std::string msg = "invalid value " + std::string("\"") + c.in + "\" for flag -pct: " + c.reason;
    EXPECT_EQ(p.err->message, msg);
    // The output must begin with the message line.
    EXPECT_EQ(p.out.rfind(msg + "\n", 0), 0u);
  }
}

TEST(Flags, Booleans) {
  for (const char* v : {"1", "t", "T", "TRUE", "true", "True"}) EXPECT_TRUE(parse({std::string("--yes=") + v}).yes);
  for (const char* v : {"0", "f", "F", "FALSE", "false", "False"}) {
    // Each false spelling overrides the bare "--yes" before it.
    Parsed p = parse({"--yes", std::string("--yes=") + v});
    EXPECT_FALSE(p.err);
    EXPECT_FALSE(p.yes) << v;
  }
  Parsed p = parse({"--yes=yes"});
  ASSERT_TRUE(p.err);
  EXPECT_EQ(p.err->message, "invalid boolean value \"yes\" for -yes: parse error");
  // A yes/no flag never takes the next argument as its value.
  p = parse({"--yes", "false"});
  EXPECT_TRUE(p.yes);
  // "false" does not become the flag's value; it stays behind as the first positional argument.
  EXPECT_EQ(p.rest, Args{"false"});
}

TEST(Flags, Errors) {
  struct Case {
    Args args;
    const char* msg;
  } cases[] = {
      {{"---x"}, "bad flag syntax: ---x"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"--bogus"}, "flag provided but not defined: -bogus"},
      {{"-bogus=1"}, "flag provided but not defined: -bogus"},
      {{"--pct"}, "flag needs an argument: -pct"},
      {{"--channel", "x", "--file"}, "flag needs an argument: -file"},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.args);
    ASSERT_TRUE(p.err) << c.msg;
    EXPECT_EQ(p.err->message, c.msg);
    EXPECT_FALSE(p.err->is(ErrorKind::HelpRequest));
    // The message, then the listing.
    EXPECT_EQ(p.out.substr(0, std::string(c.msg).size() + 1), std::string(c.msg) + "\n");
    EXPECT_NE(p.out.find("Usage of vesk rollout:\n"), std::string::npos);
  }
}

TEST(Flags, HelpRequest) {
  // "-help=1" still counts as help because the value is dropped, and help after a valid flag still
  // stops parsing.
  for (const Args& args : {Args{"-h"}, Args{"--help"}, Args{"-help=1"}, Args{"--pct", "5", "--h"}}) {
    StringWriter w;
    FlagSet fs("vesk rollout", &w);
    commonFlags(fs);
    fs.Int("pct", -1, "percent of devices (0-100)");
    Status err = fs.parse(args);
    ASSERT_TRUE(err);
    EXPECT_TRUE(err->is(ErrorKind::HelpRequest));
    // The output is the listing alone, with no message line before it.
    EXPECT_EQ(w.text, kRolloutListing);
  }
}

TEST(Flags, SplitPositional) {
  EXPECT_EQ(splitPositional({"REL", "--channel", "prod"}), (std::pair<std::string, Args>{"REL", {"--channel", "prod"}}));
  EXPECT_EQ(splitPositional({"--channel", "prod", "REL"}), (std::pair<std::string, Args>{"", {"--channel", "prod", "REL"}}));
  // An empty first argument is taken as the positional, giving "" just as if there were none.
  EXPECT_EQ(splitPositional({"", "x"}), (std::pair<std::string, Args>{"", {"x"}}));
  EXPECT_EQ(splitPositional({}), (std::pair<std::string, Args>{"", {}}));
}

}  // namespace
}  // namespace vesk::cli
