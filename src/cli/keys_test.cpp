/*
 * Tests key resolution and storage: originOf normalising and rejecting URLs, apiKey choosing
 * between VESK_API_KEY and the saved credentials, and the credentials encoding. It also tests
 * login's prompt, file modes and atomic replacement, and setup building a client. Each test works
 * in a temporary folder through an Env built from strings.
 */
#include "cli/keys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <map>

#include "base/build_info.h"
#include "cli/commands.h"
#include "cli/test_env.h"

namespace vesk::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

int modeOf(const std::string& path) {
  struct stat st;
  // Gives permission and special bits only, or -1 when the path can't be examined.
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

// An Env over strings with a credentials folder below a temporary folder.
struct KeyEnv {
  std::map<std::string, std::string> vars;
  StringReader in{""};
  StringWriter out, err;
  Env env;

  // env holds pointers into this object and a lambda capturing this, so a copy would still refer
  // to the original's streams and vars.
  explicit KeyEnv(const std::string& configDir, std::string input = "") : in(std::move(input)) {
    env.Stdin = &in;
    env.Stdout = &out;
    env.Stderr = &err;
    // Names are looked up in vars, and a missing name reads as an empty string.
    env.Getenv = [this](const std::string& k) {
      auto it = vars.find(k);
      return it == vars.end() ? std::string() : it->second;
    };
    env.ConfigDir = configDir;
  }
};

TEST(OriginOf, Forms) {
  // Surrounding white space, path, query, fragment and user info are dropped; a port is kept even
  // when it is the scheme's usual one.
  std::pair<std::string, std::string> ok[] = {
      {" HTTP://LocalHost:8080/api/ \n", "http://localhost:8080"},
      {"https://user:pw@Api.Vesk.Dev/v1?x=1#f", "https://api.vesk.dev"},
      {"https://localhost:443", "https://localhost:443"},
      {"https://[::1]:8443/", "https://[::1]:8443"},
      {"ftp://files.example", "ftp://files.example"},
      {"\xE2\x80\x83https://a.example\xC2\xA0", "https://a.example"},
      // the host as it reads once its escapes are undone
      {"https://%C3%A4.Example/", "https://\xC3\xA4.example"},
      {"http://[fe80::1%25en0]:8080", "http://[fe80::1%en0]:8080"},
  };
  // Percent escapes in the host are undone before comparing, and "%25" inside an IPv6 literal
  // becomes a single '%'.
  for (const auto& [in, want] : ok) {
    Result<std::string> got = originOf(in);
    ASSERT_TRUE(got.ok()) << in << ": " << got.error().message;
    EXPECT_EQ(*got, want);
  }
  std::pair<std::string, std::string> bad[] = {
      {"localhost:8080", R"(invalid api url "localhost:8080")"},
      {"/api", R"(invalid api url "/api")"},
      {"", R"(invalid api url "")"},
      {" https:// ", R"(invalid api url " https:// ")"},
      {"https://host:x", R"(invalid api url "https://host:x")"},
      {"https://a b", R"(invalid api url "https://a b")"},
  };
  // A URL without a scheme or host, with a non-numeric port or with a space in the host is
  // refused, quoting the input as given.
  for (const auto& [in, want] : bad) {
    Result<std::string> got = originOf(in);
    ASSERT_FALSE(got.ok()) << in;
    EXPECT_EQ(got.error().message, want);
  }
}

TEST(APIKey, Resolution) {
  TempDir tmp;
  const std::string dir = tmp.path() + "/conf";
  const std::string def = kDefaultAPI;
  // The messages are spelled out again here, so any change to their wording in keys.cpp shows up
  // in this test.
  const std::string noKey = "no API key: set VESK_API_KEY or run 'vesk login'";
  const std::string unreadable =
      "saved credentials are unreadable or from an older vesk version; run 'vesk login' again";
  struct Case {
    std::string name;
    std::string key, url;  // VESK_API_KEY, VESK_API_URL
    std::optional<std::string> saved;  // credentials file
    std::string origin;
    std::string want, wantErr;
  } cases[] = {
      {"env key, default origin", " \tvsk_env\n", "", std::nullopt, def, "vsk_env", ""},
      {"env key, default written loosely", "vsk_env", "", std::nullopt, *originOf(" " + def + "/v1/"), "vsk_env", ""},
      {"env key, other origin, matching saved key ignored", "vsk_env", "", R"({"api":"https://other.example","key":"vsk_s"})",
       "https://other.example", "",
       "refusing to send VESK_API_KEY to https://other.example (vesk.yaml); set VESK_API_URL=https://other.example "
       "to confirm that API"},
      {"env key confirmed by VESK_API_URL", "vsk_env", "HTTP://LOCALHOST:8080/", std::nullopt,
       *originOf("http://localhost:8080/api"), "vsk_env", ""},
      {"VESK_API_URL moves the permitted origin away from the default", "vsk_env", "http://localhost:8080",
       std::nullopt, def, "",
       "refusing to send VESK_API_KEY to " + def + " (vesk.yaml); set VESK_API_URL=" + def + " to confirm that API"},
      {"bad VESK_API_URL", "vsk_env", "localhost:8080", std::nullopt, def, "",
       R"(VESK_API_URL: invalid api url "localhost:8080")"},
      {"blank env key: saved key decides", "  \xC2\xA0 ", "", R"({"api":"https://x.example","key":" vsk_s "})",
       "https://x.example", " vsk_s ", ""},
      {"VESK_API_URL is not read without a key", "", "localhost:8080", R"({"api":"https://x.example","key":"k"})",
       "https://x.example", "k", ""},
      {"capital member names", "", "", R"( {"API":"https://x.example","Key":"k","extra":[1]} )", "https://x.example",
       "k", ""},
      {"null member", "", "", R"({"api":"https://x.example","key":"k","api":null})", "https://x.example", "k", ""},
      {"no file", "", "", std::nullopt, def, "", noKey},
      {"not JSON", "", "", "vsk_plain", def, "", unreadable},
      {"text after the object", "", "", R"({"api":"https://x.example","key":"k"}{})", "https://x.example", "",
       unreadable},
      {"key of another type", "", "", R"({"api":"https://x.example","key":7})", "https://x.example", "", unreadable},
      {"empty key", "", "", R"({"api":"https://x.example","key":""})", "https://x.example", "", unreadable},
      {"no api", "", "", R"({"key":"k"})", "https://x.example", "", unreadable},
      {"null file", "", "", "null", "https://x.example", "", unreadable},
      {"saved for another origin", "", "", R"({"api":"https://localhost:443","key":"k"})", "https://localhost", "",
       "refusing to send the key saved for https://localhost:443 to https://localhost (vesk.yaml); run 'vesk login "
       "--api https://localhost' if you trust it"},
  };
  // The folder is removed for each case, so no case sees a file left by the one before.
  for (const auto& c : cases) {
    std::filesystem::remove_all(dir);
    if (c.saved) tmp.write("conf/credentials", *c.saved);
    KeyEnv k(dir);
    if (!c.key.empty()) k.vars["VESK_API_KEY"] = c.key;
    if (!c.url.empty()) k.vars["VESK_API_URL"] = c.url;
    // The cases expect the following. A blank VESK_API_KEY falls back to the saved key, which is
    // kept with its spaces, and VESK_API_URL is ignored without a key. Member names in other case
    // and unknown members are accepted, and a later null member leaves the earlier value. Text
    // after the object, a non-string or empty key and a missing api make the file unreadable. An
    // origin that differs only by an explicit port is refused.
    Result<std::string> got = apiKey(k.env, c.origin);
    if (c.wantErr.empty()) {
      ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().message;
      EXPECT_EQ(*got, c.want) << c.name;
    } else {
      ASSERT_FALSE(got.ok()) << c.name;
      EXPECT_EQ(got.error().message, c.wantErr) << c.name;
      // Refusals must not echo the key, which is checked through the key prefix.
      EXPECT_THAT(got.error().message, Not(HasSubstr("vsk_"))) << c.name;
    }
  }
  // A credentials path that can't be read as a file.
  std::filesystem::remove_all(dir);
  // A directory at the credentials path makes the read fail, which counts as having no key at all.
  std::filesystem::create_directories(dir + "/credentials");
  KeyEnv k(dir);
  EXPECT_EQ(apiKey(k.env, def).error().message, noKey);
}

TEST(Credentials, Encoding) {
  EXPECT_EQ(encodeCredentials({"https://api.vesk.dev", "vsk_a<b>&\"\xff\xe2\x80\xa8"}),
            "{\"api\":\"https://api.vesk.dev\",\"key\":\"vsk_a\\u003cb\\u003e\\u0026\\\"\xEF\xBF\xBD\\u2028\"}");
  // The round trip returns the replacement rather than the original invalid byte.
  Result<credentials> c = decodeCredentials(encodeCredentials({"o", "vsk_<\xff"}));
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c->Key, "vsk_<\xEF\xBF\xBD");
}

class LoginTest : public ::testing::Test {
 protected:
  std::string dir() const { return tmp.path() + "/home/.config/vesk"; }
  std::string file() const { return dir() + "/credentials"; }
  // Each call gets its own KeyEnv kept in envs, so the pointer given back through used stays valid
  // until the test ends.
  Status login(const std::string& input, const Args& args, KeyEnv** used = nullptr) {
    envs.push_back(std::make_unique<KeyEnv>(dir(), input));
    if (used) *used = envs.back().get();
    return cli::login(Context(), args, envs.back()->env);
  }

  TempDir tmp;
  std::vector<std::unique_ptr<KeyEnv>> envs;
};

TEST_F(LoginTest, SavesTheKeyWithPrivateModes) {
  KeyEnv* k;
  // Only the first line is read; its leading spaces and the carriage return are trimmed off.
  ASSERT_EQ(login("  vsk_abc123\r\nvsk_second_line\n", {}, &k), std::nullopt);
  const std::string def = kDefaultAPI;
  EXPECT_EQ(k->err.text, "Paste API key for " + def + ": ");
  EXPECT_EQ(k->out.text, "saved key for " + def + " to " + file() + "\n");
  EXPECT_EQ(tmp.read("home/.config/vesk/credentials"), "{\"api\":\"" + def + "\",\"key\":\"vsk_abc123\"}");
  EXPECT_EQ(modeOf(file()), 0600);
  EXPECT_EQ(modeOf(dir()), 0700);
  // The parent folder created above the config folder is private too.
  EXPECT_EQ(modeOf(tmp.path() + "/home/.config"), 0700);
  // Neither stream shows the key.
  EXPECT_THAT(k->out.text + k->err.text, Not(HasSubstr("abc123")));

  // A second login replaces the first, whatever service that was for; a
  // file left with wider bits ends up private again.
  ::chmod(file().c_str(), 0644);
  // The URL is trimmed and lower-cased before use, and "ignored" after the flags is accepted
  // without complaint.
  ASSERT_EQ(login("vsk_", {"--api", " HTTP://LocalHost:8080/api/ ", "ignored"}, &k), std::nullopt);
  EXPECT_EQ(k->err.text, "Paste API key for http://localhost:8080: ");
  EXPECT_EQ(tmp.read("home/.config/vesk/credentials"), R"({"api":"http://localhost:8080","key":"vsk_"})");
  EXPECT_EQ(modeOf(file()), 0600);
  // Only the credentials file is left, so the replacement leaves no temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir()), {}), 1);

  // Input that ends without a line feed is used as it came.
  ASSERT_EQ(login("vsk_tail", {}), std::nullopt);
  Result<credentials> saved = decodeCredentials(tmp.read("home/.config/vesk/credentials"));
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved->Key, "vsk_tail");
}

TEST_F(LoginTest, RefusesWithoutWriting) {
  const std::string prefixErr = std::string("that does not look like a Vesk API key (expected ") + kKeyPrefix + "...)";
  // The prefix check is case-sensitive and looks only at the first line. "vsk" alone, "VSK_abc", a
  // key after other text and a key on the second line all fail.
  for (std::string input : {"", "\n", "vsk", "VSK_abc\n", "abc vsk_x\n", "\nvsk_on_second_line\n"}) {
    Status err = login(input, {});
    ASSERT_TRUE(err) << input;
    EXPECT_EQ(err->message, prefixErr);
  }
  KeyEnv* k;
  Status err = login("vsk_x\n", {"--api", "localhost:8080"}, &k);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, R"(invalid api url "localhost:8080")");
  // An invalid --api is rejected before the prompt is written.
  EXPECT_EQ(k->err.text, "");
  err = login("vsk_x\n", {"--bogus"});
  ASSERT_TRUE(err);
  EXPECT_THAT(err->message, HasSubstr("bogus"));
  // None of the refusals created the config folder or its parents.
  EXPECT_FALSE(std::filesystem::exists(tmp.path() + "/home"));
}

class FailingReader : public Reader {
 public:
  // Every read fails, and login must pass this error through unchanged.
  Result<size_t> read(char*, size_t) override { return Error("read stdin: input/output error"); }
};

TEST_F(LoginTest, ReadErrorIsGivenBack) {
  KeyEnv k(dir());
  FailingReader bad;
  k.env.Stdin = &bad;
  Status err = cli::login(Context(), {}, k.env);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "read stdin: input/output error");
}

TEST_F(LoginTest, AFailedWriteKeepsTheSavedKey) {
  ASSERT_EQ(login("vsk_old_key\n", {}), std::nullopt);
  const std::string before = tmp.read("home/.config/vesk/credentials");
  // Writes beyond a few bytes fail (also for root, unlike permission bits).
  struct rlimit old;
  // The file size limit is lowered to 8 bytes so that writing the new credentials fails. SIGXFSZ
  // is ignored first because by default that signal ends the process.
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = {8, old.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  Status err = login("vsk_new_key\n", {"--api", "https://other.example"});
  ::setrlimit(RLIMIT_FSIZE, &old);
  // The limit and the handler are both restored before any assertion, so a failing check cannot
  // leave them in place for later tests.
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_TRUE(err);
  EXPECT_THAT(err->message, HasSubstr("file too large"));
  EXPECT_THAT(err->message, Not(HasSubstr("vsk_new_key")));
  // The earlier file is untouched, and no partial file remains in the folder.
  EXPECT_EQ(tmp.read("home/.config/vesk/credentials"), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir()), {}), 1);
}

TEST(Setup, MakesTheClientForTheConfiguredAPI) {
  TempDir tmp;
  KeyEnv k(tmp.path() + "/conf");
  k.vars["VESK_API_KEY"] = "vsk_env";
  // VESK_API_URL confirms the config's origin, so the environment key may be sent to it.
  k.vars["VESK_API_URL"] = "http://127.0.0.1:9";
  tmp.write("vesk.yaml", "api: http://127.0.0.1:9/base//\napp: demo\n");
  Result<cli::Setup> s = setup("vesk.yaml", k.env);
  ASSERT_TRUE(s.ok()) << s.error().message;
  EXPECT_EQ(s->config.App, "demo");
  // The client's base drops the trailing slashes of the configured api.
  EXPECT_EQ(s->client.base(), "http://127.0.0.1:9/base");

  struct Case {
    std::string yaml, url, want;
  } cases[] = {
      {"api: 127.0.0.1:9\napp: demo\n", "", "cfg.yaml: invalid api url \"127.0.0.1:9\""},
      {"api: http://api.example/\napp: demo\n", "http://API.example",
       "api url must be https (got \"http://api.example/\"); API keys are never sent in clear text"},
      {"api: https://api.example/\napp: demo\n", "",
       "refusing to send VESK_API_KEY to https://api.example (vesk.yaml); set VESK_API_URL=https://api.example to "
       "confirm that API"},
  };
  // In the first case, a URL without a scheme fails in originOf with the config path as prefix. In
  // the second, VESK_API_URL matches the origin after lower-casing, so the key is permitted and
  // the plain-http refusal decides. In the third, an empty VESK_API_URL counts as unset, so the
  // key is permitted only for the default API.
  for (const auto& c : cases) {
    tmp.write("cfg.yaml", c.yaml);
    k.vars["VESK_API_URL"] = c.url;
    s = setup("cfg.yaml", k.env);
    ASSERT_FALSE(s.ok()) << c.yaml;
    EXPECT_EQ(s.error().message, c.want);
  }
  s = setup("missing.yaml", k.env);
  ASSERT_FALSE(s.ok());
  // A missing config gives loadConfig's own error, without the path prefix.
  EXPECT_EQ(s.error().message, loadConfig("missing.yaml").error().message);
}

}  // namespace
}  // namespace vesk::cli
