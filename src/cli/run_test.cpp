/*
 * Tests Run's top-level dispatch and banner, and the init command end to end. FakeEnv runs each
 * command in-process with captured streams, and TempDir switches the working folder to a fresh
 * one, so init writes its file there. Each case states the exact status, stdout and stderr, plus
 * the written file and its mode.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "cli/commands.h"
#include "cli/test_env.h"

namespace vesk::cli {
namespace {

TEST(Run, BannerVersionAndUnknownWords) {
  FakeEnv env;
  // An empty out or err means that stream must stay empty; every case checks all three fields
  // exactly.
  struct Case {
    Args args;
    int status;
    std::string out, err;
  } cases[] = {
      {{}, 0, kBanner, ""},
      {{"help", "publish"}, 0, kBanner, ""},
      {{"-h"}, 0, kBanner, ""},
      {{"--help"}, 0, kBanner, ""},
      {{"version"}, 0, "vesk v0.1.0\n", ""},
      {{"--version"}, 0, "vesk v0.1.0\n", ""},
      {{"-v", "x"}, 0, "vesk v0.1.0\n", ""},
      {{"Publish"}, 2, "", std::string("unknown command \"Publish\"\n\n") + kBanner},
      {{""}, 2, "", std::string("unknown command \"\"\n\n") + kBanner},
      {{"--file", "other.yaml", "publish"}, 2, "", std::string("unknown command \"--file\"\n\n") + kBanner},
      {{"a\tb"}, 2, "", std::string("unknown command \"a\\tb\"\n\n") + kBanner},
  };
  for (const auto& c : cases) {
    RunResult r = env.run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(Run, BannerText) {
  std::string b = kBanner;
  // 15 newlines: the title, a blank, nine command lines, a blank and three note lines.
  EXPECT_EQ(std::count(b.begin(), b.end(), '\n'), 15);
  // 35 bytes: "vesk " is 5, the escaped dash is 3, and the rest of the line with its newline is
  // 27.
  EXPECT_EQ(b.substr(0, 35), "vesk \xE2\x80\x94 Quenlor Vesk OTA releases\n");
}

TEST(Init, WritesTheStarterFile) {
  TempDir dir;
  FakeEnv env;
  RunResult r = env.run({"init", "--app", "myapp", "--api", "http://localhost:8080"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "wrote vesk.yaml\n");
  EXPECT_EQ(r.err, "");
  // The runtime name is built as app plus "-<platform>-rt-1", the assets folder as ota/<platform>,
  // and the empty config is written quoted.
  EXPECT_EQ(dir.read("vesk.yaml"),
            "api: http://localhost:8080\n"
            "app: myapp\n"
            "platforms:\n"
            "    android:\n"
            "        runtime: myapp-android-rt-1\n"
            "        assets: ota/android\n"
            "        config: \"\"\n"
            "    ios:\n"
            "        runtime: myapp-ios-rt-1\n"
            "        assets: ota/ios\n"
            "        config: \"\"\n");
  struct stat st;
  ASSERT_EQ(::stat("vesk.yaml", &st), 0);
  // Masking with 0777 drops the file-type bits, so only the permission bits are compared: read and
  // write for the owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // An existing file is never replaced.
  r = env.run({"init", "--app", "other"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "error: vesk.yaml already exists\n");
  // The first file's contents survive the refused second init.
  EXPECT_NE(dir.read("vesk.yaml").find("myapp"), std::string::npos);
}

TEST(Init, DefaultsAndErrors) {
  TempDir dir;
  FakeEnv env;
  // "--app=yes" shows the "=" form is accepted. The value comes back quoted after "app:", while
  // the runtime name built from it is not.
  RunResult r = env.run({"init", "--app=yes", "--file", "y.yaml"});
  EXPECT_EQ(r.status, 0);
  // The first 60 bytes cover the default api line, the app line, "platforms:" and the indented
  // "android:".
  EXPECT_EQ(dir.read("y.yaml").substr(0, 60),
            "api: https://api.vesk.dev\napp: \"yes\"\nplatforms:\n    android:");
  EXPECT_NE(dir.read("y.yaml").find("runtime: yes-ios-rt-1\n"), std::string::npos);

  r = env.run({"init"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "error: --app is required\n");

  // init does not create missing parent folders; the open error comes back with the path.
  r = env.run({"init", "--app", "myapp", "--file", "sub/x.yaml"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "error: open sub/x.yaml: no such file or directory\n");

  r = env.run({"init", "--bogus"});
  EXPECT_EQ(r.status, 1);
  // The unknown flag is reported with one dash though given with two, then the usage follows, then
  // Run's own "error:" line.
  EXPECT_EQ(r.err,
            "flag provided but not defined: -bogus\n"
            "Usage of vesk init:\n"
            "  -api string\n"
            "    \tVesk API base URL (default \"https://api.vesk.dev\")\n"
            "  -app string\n"
            "    \tapp id (required)\n"
            "  -file string\n"
            "    \tconfig file to write (default \"vesk.yaml\")\n"
            "error: flag provided but not defined: -bogus\n");

  // --help writes usage to stderr only, and Run turns the help request into status 0.
  r = env.run({"init", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("Usage of vesk init:\n", 0), 0u);
}

}  // namespace
}  // namespace vesk::cli
