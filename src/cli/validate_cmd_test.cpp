/*
 * Tests the validate command on real files in a TempDir, calling validateCmd directly rather than
 * through Run. The tests cover platform order and selection, folders resolved beside the config
 * file, skipped and failing platforms, the split between warnings and errors, and which files
 * count as definitions. They also check that config and flag errors come back unchanged.
 * checkDefinitions is tested alone for unreadable files and empty input.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/commands.h"
#include "cli/test_env.h"

namespace vesk::cli {
namespace {

// A card with no findings; with `extra` it draws one warning.
std::string card(const std::string& id, const std::string& extra = "") {
  // extra is pasted before the closing brace, so it must begin with a comma.
  return R"({"schema":1,"id":")" + id +
         R"(","audience":"all","placement":{"tabs":["discover"],"position":1},"body":{"type":"coinBalance"})" +
         extra + "}";
}

// ios comes before android in the file, yet reports come out android first.
const char kTwoPlatforms[] =
    "api: http://127.0.0.1:8787\n"
    "app: demo\n"
    "platforms:\n"
    "    ios:\n"
    "        assets: ota/ios\n"
    "    android:\n"
    "        assets: ota/android\n";

struct Output {
  Status err;
  std::string out, err_text;
};

// Because validateCmd is called directly, help and flag errors arrive as a Status instead of an
// exit code. Getenv answers empty for every name.
Output validate(const Args& args) {
  StringWriter out, err;
  Env env;
  env.Stdout = &out;
  env.Stderr = &err;
  env.Getenv = [](const std::string&) { return std::string(); };
  Output o;
  o.err = validateCmd(Context(), args, env);
  o.out = out.text;
  o.err_text = err.text;
  return o;
}

TEST(Validate, ErrorsInOnePlatformReportSortedPlatformsAndFail) {
  TempDir dir;
  dir.write("vesk.yaml", kTwoPlatforms);
  dir.write("ota/ios/sdui/cards/a.json", card("a", R"(,"extra":1)"));
  // A png is not a definition and is not counted in ios's total of 1.
  dir.write("ota/ios/images/x.png", "png");
  dir.write("ota/android/sdui/cards/b.json", R"({"schema":1,"id":"b","audience":"some",)"
                                             R"("placement":{"tabs":["discover"],"position":1},)"
                                             R"("body":{"type":"coinBalance"}})");
  // This popup lacks a body, a second android error; both are listed before android's verdict
  // line.
  dir.write("ota/android/sdui/popups/c.json", R"({"schema":1,"id":"c","audience":"all"})");

  // android fails while ios only warns and still prints its OK line, so the overall result is the
  // summary error.
  Output o = validate({});
  ASSERT_TRUE(o.err);
  EXPECT_EQ(o.err->message, "validation failed");
  EXPECT_EQ(o.out, "ios: 1 server-driven UI definitions OK\n");
  EXPECT_EQ(o.err_text,
            "android: error: sdui/cards/b.json: audience: must be \"all\" or \"targeted\", got \"some\"\n"
            "android: error: sdui/popups/c.json: body: is required\n"
            "android: server-driven UI definitions have errors; apps would drop them\n"
            "ios: warning: sdui/cards/a.json: extra: \"extra\" is not a field of a card; the app ignores it\n");
}

TEST(Validate, WarningsOnlyPassAndCountEveryDefinition) {
  TempDir dir;
  dir.write("vesk.yaml",
            "api: http://127.0.0.1:8787\napp: demo\nplatforms:\n    ios:\n        assets: ota/ios\n");
  dir.write("ota/ios/sdui/cards/a.json", card("a"));
  dir.write("ota/ios/sdui/cards/b.json", card("b", R"(,"dismissible":"yes")"));
  dir.write("ota/ios/sdui/popups/c.json",
            R"({"schema":1,"id":"c","audience":"all","body":{"type":"coinBalance"}})");
  // Files that are not definitions, lottie JSON outside sdui, and anything under .git draw no
  // finding, even when broken.
  dir.write("ota/ios/sdui/cards/notes.txt", "not a definition");
  dir.write("ota/ios/lottie/x.json", "{");
  dir.write("ota/ios/.git/sdui/cards/bad.json", "{");

  Output o = validate({});
  EXPECT_FALSE(o.err) << o.err->message;
  // The card with a warning still counts, giving 3.
  EXPECT_EQ(o.out, "ios: 3 server-driven UI definitions OK\n");
  EXPECT_EQ(o.err_text,
            "ios: warning: sdui/cards/b.json: dismissible: must be true or false; the app ignores \"yes\" and "
            "uses its default\n");
}

TEST(Validate, MissingFoldersAndEmptyPlatforms) {
  TempDir dir;
  dir.write("vesk.yaml",
            "api: http://127.0.0.1:8787\napp: demo\nplatforms:\n"
            "    android:\n        assets: ota/android\n"
            "    ios:\n        assets: ota/ios\n"
            "    web:\n        runtime: w\n"
            "    wear:\n        assets: ota/wear\n");
  dir.write("ota/ios/sdui/cards/a.json", card("a"));
  dir.write("ota/wear/images/x.png", "png");

  Output o = validate({});
  EXPECT_FALSE(o.err) << o.err->message;
  EXPECT_EQ(o.out, "ios: 1 server-driven UI definitions OK\n");
  EXPECT_EQ(o.err_text, "android: skipped, no assets folder at ota/android\n");
}

TEST(Validate, FolderIsTakenBesideTheConfigFile) {
  TempDir dir;
  dir.write("conf/vesk.yaml", kTwoPlatforms);
  dir.write("conf/ota/ios/sdui/cards/a.json", card("a"));
  // A broken file beside the working folder is never read, because folders are taken beside the
  // config file.
  dir.write("ota/android/sdui/cards/bad.json", "{");  // beside the working folder: not looked at

  Output o = validate({"--file", "conf/vesk.yaml"});
  EXPECT_FALSE(o.err) << o.err->message;
  EXPECT_EQ(o.out, "ios: 1 server-driven UI definitions OK\n");
  EXPECT_EQ(o.err_text, "android: skipped, no assets folder at conf/ota/android\n");

  // Selecting only a skipped platform passes with empty stdout.
  o = validate({"--file=conf/vesk.yaml", "--platform", "android"});
  EXPECT_FALSE(o.err);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err_text, "android: skipped, no assets folder at conf/ota/android\n");
}

TEST(Validate, PlatformSelection) {
  TempDir dir;
  dir.write("vesk.yaml", "api: http://127.0.0.1:8787\napp: demo\nplatforms:\n    ios:\n        assets: ota/ios\n");
  dir.write("bare.yaml", "api: http://127.0.0.1:8787\napp: demo\n");
  dir.write("ota/ios/sdui/cards/a.json", card("a"));

  // An unknown name, a name of the wrong case, and a config without platforms all fail before any
  // output. The message quotes --file as given.
  std::pair<Args, std::string> failing[] = {
      {{"--platform", "android"}, "--platform must be one of the platforms in vesk.yaml"},
      {{"--platform", "IOS"}, "--platform must be one of the platforms in vesk.yaml"},
      {{"--file", "./bare.yaml"}, "--platform must be one of the platforms in ./bare.yaml"},
  };
  for (const auto& [args, want] : failing) {
    Output o = validate(args);
    ASSERT_TRUE(o.err);
    EXPECT_EQ(o.err->message, want);
    EXPECT_EQ(o.out + o.err_text, "");
  }

  // Flags after a positional argument are not parsed: every platform runs.
  Output o = validate({"x", "--platform", "android"});
  EXPECT_FALSE(o.err);
  // Only ios exists in this config, so "every platform" means one report.
  EXPECT_EQ(o.out, "ios: 1 server-driven UI definitions OK\n");
}

TEST(Validate, ConfigAndFlagErrorsComeBackUnchanged) {
  TempDir dir;
  // The config lacks api, so loadConfig fails before any folder is scanned, and the broken card is
  // never reported.
  dir.write("vesk.yaml", "app: demo\nplatforms:\n    ios:\n        assets: ota/ios\n");
  dir.write("ota/ios/sdui/cards/a.json", "{");

  Output o = validate({});
  ASSERT_TRUE(o.err);
  EXPECT_EQ(o.err->message, "vesk.yaml needs api and app");
  EXPECT_EQ(o.out + o.err_text, "");

  // A flag of another command is rejected by validate's flag set.
  o = validate({"--channel", "beta"});
  ASSERT_TRUE(o.err);
  EXPECT_EQ(o.err->message, "flag provided but not defined: -channel");

  // -h yields a HelpRequest status, with usage printed to stderr.
  o = validate({"-h"});
  ASSERT_TRUE(o.err);
  EXPECT_TRUE(o.err->is(ErrorKind::HelpRequest));
  EXPECT_EQ(o.err_text,
            "Usage of vesk validate:\n"
            "  -file string\n"
            "    \tconfig file (default \"vesk.yaml\")\n"
            "  -platform string\n"
            "    \tios or android (default: every platform in the config)\n");
}

TEST(Validate, ScanFailureFailsThatPlatformOnly) {
  TempDir dir;
  dir.write("vesk.yaml", kTwoPlatforms);
  dir.write("ota/ios/sdui/cards/a.json", card("a"));
  dir.write("ota/android/images/a.png", "png");
  // The symlink makes android's scan fail, yet ios is still checked and prints OK.
  std::filesystem::create_symlink("a.png", "ota/android/images/logo.png");

  Output o = validate({});
  ASSERT_TRUE(o.err);
  EXPECT_EQ(o.err->message, "validation failed");
  EXPECT_EQ(o.out, "ios: 1 server-driven UI definitions OK\n");
  EXPECT_EQ(o.err_text, "android: ota/android/images/logo.png is a symlink; assets must be regular files\n");
}

TEST(CheckDefinitions, UnreadableDefinitionIsAnError) {
  StringWriter out, err;
  Env env;
  env.Stdout = &out;
  env.Stderr = &err;
  // Neither path exists. Only the JSON definition is read, so just its read failure is reported.
  std::vector<Asset> assets = {
      {"images/a.png", "", 0, "/nonexistent/vesk/a.png"},
      {"sdui/cards/a.json", "", 0, "/nonexistent/vesk/a.json"},
  };
  Status st = checkDefinitions("ios", assets, env);
  ASSERT_TRUE(st);
  EXPECT_EQ(st->message, "ios: server-driven UI definitions have errors; apps would drop them");
  EXPECT_EQ(out.text, "");
  EXPECT_EQ(err.text,
            "ios: error: sdui/cards/a.json: cannot read: open /nonexistent/vesk/a.json: no such file or "
            "directory\n");

  StringWriter out2, err2;
  env.Stdout = &out2;
  env.Stderr = &err2;
  // No assets means no problems, no count line and no error.
  EXPECT_FALSE(checkDefinitions("ios", {}, env));
  EXPECT_EQ(out2.text + err2.text, "");
}

}  // namespace
}  // namespace vesk::cli
