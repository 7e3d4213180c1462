/*
 * Checks that loadConfig reads vesk.yaml into a Config. Unknown keys are ignored, and null or
 * missing values become empty text. Errors carry the "parse <path>: " prefix, the YAML line
 * number, and the read hint for a missing file. "<<" merge keys are followed, with their order of
 * precedence and their cycle checks. encodeConfig output must load back unchanged, even for text
 * that needs quoting, escapes or base64.
 */
#include "cli/config.h"

#include <gtest/gtest.h>

#include "cli/test_env.h"

namespace vesk::cli {
namespace {

TEST(LoadConfig, Reads) {
  TempDir dir;
  // "notes" and "extra" are unknown keys and are skipped. The number 123 is read as the text
  // "123", and "~" gives empty text. "android:" has a null body but still makes an entry whose
  // fields are all empty.
  dir.write("vesk.yaml",
            "api: https://api.example.com\n"
            "app: 123\n"
            "notes: x\n"
            "platforms:\n"
            "  ios:\n"
            "    runtime: rt-1\n"
            "    assets: ota/ios\n"
            "    config: ~\n"
            "    extra: [1, 2]\n"
            "  android:\n");
  Result<Config> cfg = loadConfig("vesk.yaml");
  ASSERT_TRUE(cfg) << cfg.error().message;
  EXPECT_EQ(cfg->API, "https://api.example.com");
  EXPECT_EQ(cfg->App, "123");
  ASSERT_EQ(cfg->Platforms.size(), 2u);
  EXPECT_EQ(cfg->Platforms["ios"].Runtime, "rt-1");
  EXPECT_EQ(cfg->Platforms["ios"].Assets, "ota/ios");
  EXPECT_EQ(cfg->Platforms["ios"].Config, "");
  EXPECT_EQ(cfg->Platforms["android"].Assets, "");

  // A file with no platforms key gives an empty platform map.
  dir.write("min.yaml", "api: x\napp: y\n");
  cfg = loadConfig("min.yaml");
  ASSERT_TRUE(cfg);
  EXPECT_TRUE(cfg->Platforms.empty());
}

TEST(LoadConfig, Errors) {
  TempDir dir;
  struct Case {
    const char* text;
    // An empty or null app, a missing api, or an empty file all load and then fail the api-and-app
    // check. Duplicate keys are refused with both line numbers, at the top level and inside a
    // platform. "Y@==" holds a character outside base64, and "YQ=" is three characters, not a
    // multiple of four.
    const char* want;
  } cases[] = {
      {"api: x\napp:\n", "c.yaml needs api and app"},
      {"api: x\napp: null\n", "c.yaml needs api and app"},
      {"app: y\n", "c.yaml needs api and app"},
      {"", "c.yaml needs api and app"},
      {"api: x\napp: y\napp: z\n", "parse c.yaml: yaml: line 3: mapping key \"app\" already defined at line 2"},
      {"api: x\napp: y\nplatforms:\n  ios:\n    assets: a\n    assets: b\n",
       "parse c.yaml: yaml: line 6: mapping key \"assets\" already defined at line 5"},
      {"api: [x]\napp: y\n", "parse c.yaml: yaml: line 1: cannot read a list as text"},
      {"api: x\napp: {a: 1}\n", "parse c.yaml: yaml: line 2: cannot read a mapping as text"},
      {"api: x\napp: y\nplatforms: [ios]\n", "parse c.yaml: yaml: line 3: cannot read a list as platforms"},
      {"- a\n", "parse c.yaml: yaml: line 1: cannot read a list as the configuration"},
      {"api: x\napp: !!binary Y@==\n", "parse c.yaml: yaml: line 2: !!binary value contains invalid base64 data"},
      {"api: x\napp: !!binary YQ=\n", "parse c.yaml: yaml: line 2: !!binary value contains invalid base64 data"},
  };
  for (const auto& c : cases) {
    dir.write("c.yaml", c.text);
    Result<Config> cfg = loadConfig("c.yaml");
    ASSERT_FALSE(cfg) << c.text;
    EXPECT_EQ(cfg.error().message, c.want);
  }
  // The unclosed list is refused by the YAML reader itself, so only the prefix of its message is
  // checked.
  dir.write("c.yaml", "api: [x\n");
  Result<Config> cfg = loadConfig("c.yaml");
  ASSERT_FALSE(cfg);
  EXPECT_EQ(cfg.error().message.rfind("parse c.yaml: yaml: line ", 0), 0u);

  cfg = loadConfig("missing.yaml");
  ASSERT_FALSE(cfg);
  EXPECT_EQ(cfg.error().message,
            "read missing.yaml: open missing.yaml: no such file or directory (run 'vesk init')");
  // The not-found kind of the read error is kept under the added hint.
  EXPECT_TRUE(cfg.error().is(ErrorKind::NotFound));
}

// Shared settings written once with an anchor and merged with "<<": keys
// written out win over merged ones, and the first merged mapping wins over
// later ones.
TEST(LoadConfig, MergeKeys) {
  TempDir dir;
  // ios keeps its written assets and takes runtime from shared. android takes config from the
  // first merged mapping and runtime from the second. The top-level merge supplies api.
  dir.write("m.yaml",
            "shared: &shared\n"
            "  runtime: rt-shared\n"
            "  assets: ota/shared\n"
            "first: &first\n"
            "  config: first.json\n"
            "second: &second\n"
            "  config: second.json\n"
            "  runtime: rt-second\n"
            "base: &base\n"
            "  api: https://api.example.com\n"
            "<<: *base\n"
            "app: a\n"
            "platforms:\n"
            "  ios:\n"
            "    assets: ota/ios\n"
            "    <<: *shared\n"
            "  android:\n"
            "    <<: [*first, *second]\n"
            "  web:\n"
            "    \"<<\": *shared\n");
  Result<Config> cfg = loadConfig("m.yaml");
  ASSERT_TRUE(cfg) << cfg.error().message;
  EXPECT_EQ(cfg->API, "https://api.example.com");
  EXPECT_EQ(cfg->Platforms["ios"].Runtime, "rt-shared");
  EXPECT_EQ(cfg->Platforms["ios"].Assets, "ota/ios");
  EXPECT_EQ(cfg->Platforms["android"].Config, "first.json");
  EXPECT_EQ(cfg->Platforms["android"].Runtime, "rt-second");
  // A quoted "<<" is an ordinary key.
  EXPECT_EQ(cfg->Platforms["web"].Runtime, "");

  // A plain scalar as a merge value is refused at its line.
  dir.write("bad.yaml", "api: x\napp: y\nplatforms:\n  ios:\n    <<: text\n");
  cfg = loadConfig("bad.yaml");
  ASSERT_FALSE(cfg);
  EXPECT_EQ(cfg.error().message,
            "parse bad.yaml: yaml: line 5: map merge requires map or sequence of maps as the value");

  // Mappings that merge themselves are refused, not followed forever.
  dir.write("self.yaml", "api: x\napp: y\nplatforms: &p\n  <<: *p\n");
  cfg = loadConfig("self.yaml");
  ASSERT_FALSE(cfg);
  EXPECT_EQ(cfg.error().message, "parse self.yaml: yaml: line 3: anchor value contains itself");
  // Two mappings that merge each other must fail; only the failure is checked, not the message.
  dir.write("loop.yaml", "a: &a\n  <<: *b\nb: &b\n  <<: *a\napi: x\napp: y\nplatforms:\n  ios: *a\n");
  cfg = loadConfig("loop.yaml");
  ASSERT_FALSE(cfg);
}

TEST(EncodeConfig, RoundTrips) {
  TempDir dir;
  Config cfg;
  // Each value looks like another YAML type or holds a colon, a quote or a newline, so the written
  // scalar must be quoted or put in a block to read back as the same text.
  cfg.API = "true";
  cfg.App = "a: b";
  cfg.Platforms["x"] = PlatformConfig{"it's", "1:20", "multi\nline"};
  dir.write("r.yaml", encodeConfig(cfg));
  Result<Config> back = loadConfig("r.yaml");
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->API, cfg.API);
  EXPECT_EQ(back->App, cfg.App);
  EXPECT_EQ(back->Platforms["x"].Runtime, "it's");
  EXPECT_EQ(back->Platforms["x"].Assets, "1:20");
  EXPECT_EQ(back->Platforms["x"].Config, "multi\nline");

  // Values that need escapes, a block with a tab, and bytes that are not
  // UTF-8 (written as base64 binary, long ones over several lines).
  cfg.App = "bad\xff";
  cfg.Platforms["y"] = PlatformConfig{"a\u0085b", "a\tb\nc", std::string(60, '\xfe')};
  dir.write("r.yaml", encodeConfig(cfg));
  back = loadConfig("r.yaml");
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->App, cfg.App);
  EXPECT_EQ(back->Platforms["y"].Runtime, "a\u0085b");
  EXPECT_EQ(back->Platforms["y"].Assets, "a\tb\nc");
  EXPECT_EQ(back->Platforms["y"].Config, std::string(60, '\xfe'));

  // "\_" and "\N" must come back as U+00A0 and U+0085, not as single bytes, and the line break
  // inside the block of binary data is skipped while decoding.
  dir.write("e.yaml", "api: \"\\_x\\N\"\napp: !!binary |\n  YWJj\n  ZA==\n");
  back = loadConfig("e.yaml");
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->API, "\u00a0x\u0085");
  EXPECT_EQ(back->App, "abcd");
}

}  // namespace
}  // namespace vesk::cli
