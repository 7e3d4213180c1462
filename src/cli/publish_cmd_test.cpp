/*
 * Exercises the publish command end to end against a fake service: each test sets up a project,
 * queues the service's answers, runs the command through a fake environment and compares the exit
 * status, stdout, stderr and the exact requests received. Small helpers build the card, asset and
 * plan-entry JSON the requests must match. Cases cover the whole path from checks to publish, the
 * order of setup and flag checks, platforms without assets or config, paths resolved below the
 * config folder, runtime config decoding, the upload plan, failures at each step, and local
 * failures that send nothing.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>

#include "base/sha256.h"
#include "cli/test_service.h"

namespace vesk::cli {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A card without findings; with `extra` it draws one warning.
std::string card(const std::string& id, const std::string& extra = "") {
  // extra is spliced in just before the closing brace, so it must start with a comma, e.g.
  // R"(,"extra":1)".
  return R"({"schema":1,"id":")" + id +
         R"(","audience":"all","placement":{"tabs":["discover"],"position":1},"body":{"type":"coinBalance"})" +
         extra + "}";
}

// The stderr line expected for the card built with extra under the ios platform.
const char kWarning[] = "ios: warning: sdui/cards/a.json: extra: \"extra\" is not a field of a card; the app ignores it\n";
// The bytes publishCmd prints between the rollout and the asset counts.
const char kDash[] = "\xE2\x80\x94";

// An asset entry as the release body lists it: name, hex digest and byte size, e.g. size 9 for the
// logo.
std::string assetJSON(const std::string& name, const std::string& content) {
  return R"({"name":")" + name + R"(","sha256":")" + sha256Hex(content) + R"(","size":)" +
         std::to_string(content.size()) + "}";
}

// A plan-request entry carries digest and size only, without the asset's name.
std::string want(const std::string& content) {
  return R"({"sha256":")" + sha256Hex(content) + R"(","size":)" + std::to_string(content.size()) + "}";
}

class PublishTest : public ServiceCommandTest {
 protected:
  // Its release_id and seq appear in the summary as rel_1 and seq 7.
  const std::string kRelease = R"({"release_id":"rel_1","seq":7})";
};

TEST_F(PublishTest, ChecksPlansUploadsAndPublishes) {
  project(
      "    ios:\n"
      "        runtime: demo-ios-1\n"
      "        assets: ota/ios\n"
      "        config: rt/ios.json\n");
  // The unknown field draws kWarning but no error, so the checks pass and the run goes on.
  const std::string cardBytes = card("a", R"(,"extra":1)");
  // Nine bytes including an embedded NUL, showing content is hashed and sent byte for byte.
  const std::string logo("png\0bytes", 9);
  dir.write("ota/ios/sdui/cards/a.json", cardBytes);
  dir.write("ota/ios/images/logo.png", logo);
  // The hidden file is left out of the scan, which is why the summary counts 2 assets.
  dir.write("ota/ios/.DS_Store", "hidden");
  // The duplicate key b keeps its last value [3], and in the sent config the keys come out sorted
  // with <, & and > escaped.
  dir.write("rt/ios.json", " {\"b\": [1, 2],\n \"a\": {\"z\": 1, \"y\": \"<&>\"}, \"b\": [3]} ");
  // Only the logo is planned, so the card is never uploaded; the expected upload lists only
  // Content-Type and X-Amz-Acl, so the given Content-Length of 1 does not appear.
  answers({
      {"/v1/apps/demo/blobs/plan", 200,
       R"({"uploads":[{"sha256":")" + sha256Hex(logo) + R"(","url":")" + srv.url() +
           R"(/up/1?sig=x%2By","headers":{"content-type":"image/png","Content-Length":"1","x-amz-acl":"private"}}]})"},
      {"/up/", 200, "ignored"},
      {"/v1/apps/demo/releases", 201, kRelease},
  });

  // Rollout 150 is accepted and the stray positional argument extra does not stop the run.
  RunResult r = env.run({"publish", "--platform", "ios", "--channel", "staging", "--rollout", "150", "extra"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("ios: 1 server-driven UI definitions OK\n") +
                       "published rel_1 (seq 7) to ios/staging at 150% " + kDash + " 2 assets, 1 uploaded\n");
  // The checks' warning comes before the upload line on stderr, while the OK line goes to stdout.
  EXPECT_EQ(r.err, std::string(kWarning) + "uploading images/logo.png (9 bytes)\n");
  EXPECT_THAT(
      requests(),
      ElementsAre(api("POST", "/v1/apps/demo/blobs/plan", R"({"blobs":[)" + want(logo) + "," + want(cardBytes) + "]}"),
                  upload("/up/1?sig=x%2By", {"Content-Type: image/png", "X-Amz-Acl: private"}, logo),
                  api("POST", "/v1/apps/demo/releases",
                      R"({"assets":[)" + assetJSON("images/logo.png", logo) + "," +
                          assetJSON("sdui/cards/a.json", cardBytes) +
                          R"(],"channel":"staging","config":{"a":{"z":1,"y":"\u003c\u0026\u003e"},"b":[3]},)"
                          R"("platform":"ios","rollout":150,"runtime":"demo-ios-1"})")));
}

// The configuration and the key are resolved before the flags are judged.
TEST_F(PublishTest, SetupComesBeforeThePlatformAndChannelCheck) {
  // Expected whether the platform is missing, unknown, differs only in case or has no platforms
  // section, or the channel is absent.
  const std::string noFlags = "--platform must be one of the platforms in vesk.yaml and --channel is required";
  struct Case {
    std::string yaml;  // empty: no vesk.yaml
    std::map<std::string, std::string> vars;
    Args args;
    std::string err;
  } cases[] = {
      {"", env.vars, {"publish"},
       "error: read vesk.yaml: open vesk.yaml: no such file or directory (run 'vesk init')\n"},
      {"api: " + srv.url() + "\n", env.vars, {"publish"}, "error: vesk.yaml needs api and app\n"},
      {"api: " + srv.url() + "\napp: demo\n", {}, {"publish"},
       "error: no API key: set VESK_API_KEY or run 'vesk login'\n"},
      {"api: " + srv.url() + "\napp: demo\n", {{"VESK_API_KEY", kKey}}, {"publish", "--channel", "x"},
       "error: refusing to send VESK_API_KEY to " + srv.url() + " (vesk.yaml); set VESK_API_URL=" + srv.url() +
           " to confirm that API\n"},
      {"api: http://example.com\napp: demo\n", {{"VESK_API_KEY", kKey}, {"VESK_API_URL", "http://example.com"}},
       {"publish"},
       "error: api url must be https (got \"http://example.com\"); API keys are never sent in clear text\n"},
      {"api: " + srv.url() + "\napp: demo\nplatforms:\n    ios:\n        runtime: r\n", env.vars, {"publish"},
       "error: " + noFlags + "\n"},
      {"api: " + srv.url() + "\napp: demo\nplatforms:\n    ios:\n        runtime: r\n", env.vars,
       {"publish", "--platform", "ios"}, "error: " + noFlags + "\n"},
      {"api: " + srv.url() + "\napp: demo\nplatforms:\n    ios:\n        runtime: r\n", env.vars,
       {"publish", "--platform", "IOS", "--channel", "prod"}, "error: " + noFlags + "\n"},
      {"api: " + srv.url() + "\napp: demo\n", env.vars, {"publish", "--platform", "ios", "--channel", "prod"},
       "error: " + noFlags + "\n"},
  };
  // Each case gets its own TempDir and FakeEnv; every one must fail with status 1 and print
  // nothing to stdout.
  for (const auto& c : cases) {
    TempDir d;
    if (!c.yaml.empty()) d.write("vesk.yaml", c.yaml);
    FakeEnv e;
    e.vars = c.vars;
    RunResult r = e.run(c.args);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // None of the cases reaches the service, since setup and the flag check both come before the
  // plan request.
  EXPECT_THAT(requests(), IsEmpty());

  // The message names the file given with --file.
  dir.write("conf/v.yaml", "api: " + srv.url() + "\napp: demo\n");
  RunResult r = env.run({"publish", "--file", "conf/v.yaml", "--channel", "prod"});
  EXPECT_EQ(r.err,
            "error: --platform must be one of the platforms in conf/v.yaml and --channel is required\n");
}

// A platform without an assets setting, or whose folder holds only hidden
// files, publishes a release without an asset list; without a config
// setting, without configuration.
TEST_F(PublishTest, NoAssetsGiveANullList) {
  // Two platforms: one without an assets setting, one whose only file sits under a hidden folder.
  for (std::string platform : {"        runtime: rt\n", "        runtime: rt\n        assets: ota/ios\n"}) {
    project("    ios:\n" + platform);
    dir.write("ota/ios/.hidden/x.png", "x");
    answers({{"/v1/apps/demo/blobs/plan", 200, "{}"}, {"/v1/apps/demo/releases", 201, kRelease}});
    // Counting earlier requests first lets each iteration compare only its own.
    size_t before = srv.requests().size();

    RunResult r = env.run({"publish", "--platform=ios", "--channel=beta"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string("published rel_1 (seq 7) to ios/beta at 100% ") + kDash + " 0 assets, 0 uploaded\n");
    EXPECT_EQ(r.err, "");
    std::vector<std::string> got = requests();
    got.erase(got.begin(), got.begin() + before);
    // The plan still goes out with an empty blob list, while the release sends null for both
    // assets and config.
    EXPECT_THAT(got, ElementsAre(api("POST", "/v1/apps/demo/blobs/plan", R"({"blobs":[]})"),
                                 api("POST", "/v1/apps/demo/releases",
                                     R"({"assets":null,"channel":"beta","config":null,"platform":"ios",)"
                                     R"("rollout":100,"runtime":"rt"})")));
  }
}

// Paths of the platform's settings are taken below the folder of the
// configuration file, even when they begin with a separator.
TEST_F(PublishTest, SettingsAreTakenBelowTheConfigFolder) {
  // Assets /ota//ios/ and config ./rt/../ios.json resolve under conf/, and the app name with a
  // space is percent-encoded in the URLs.
  dir.write("conf/vesk.yaml", "api: " + srv.url() +
                                  "\napp: my app\nplatforms:\n    ios:\n        assets: /ota//ios/\n"
                                  "        config: ./rt/../ios.json\n");
  dir.write("conf/ota/ios/x.txt", "x");
  dir.write("conf/ios.json", "{}");
  // A null uploads list means no blob is uploaded.
  answers({{"/v1/apps/my%20app/blobs/plan", 200, R"({"uploads":null})"},
           {"/v1/apps/my%20app/releases", 201, R"({"release_id":"r","seq":1})"}});

  RunResult r = env.run({"publish", "--file", "conf/vesk.yaml", "--platform", "ios", "--channel", "c"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string("published r (seq 1) to ios/c at 100% ") + kDash + " 1 assets, 0 uploaded\n");
  // runtime is sent as an empty string because the platform sets none, and the empty config file
  // sends {}.
  EXPECT_THAT(requests(), ElementsAre(api("POST", "/v1/apps/my%20app/blobs/plan", R"({"blobs":[)" + want("x") + "]}"),
                                      api("POST", "/v1/apps/my%20app/releases",
                                          R"({"assets":[)" + assetJSON("x.txt", "x") +
                                              R"(],"channel":"c","config":{},"platform":"ios",)"
                                              R"("rollout":100,"runtime":""})")));
}

TEST_F(PublishTest, RuntimeConfiguration) {
  // Errors name the config path as written, cfg/../ios.json, while the open error shows the joined
  // path ios.json.
  project("    ios:\n        runtime: rt\n        config: cfg/../ios.json\n");
  answers({{"/v1/apps/demo/blobs/plan", 200, "{}"}, {"/v1/apps/demo/releases", 201, kRelease}});
  struct Case {
    std::string file;    // "-": no file
    std::string config;  // the member sent; empty: the command fails with err
    std::string err;
  } cases[] = {
      {"{}", "{}", ""},
      {"null", "null", ""},
      {" null\n", "null", ""},
      // values go as written, only compacted and with <, >, & escaped
      {R"({"k":{"b":1,"a":[true,null,"\u00e9"]}})", R"({"k":{"b":1,"a":[true,null,"\u00e9"]}})", ""},
      {" { \"z\" : [ 1.50 , \"<\\/\" ] ,\n \"a\" : 1e999 } ", R"({"a":1e999,"z":[1.50,"\u003c\/"]})", ""},
      {"[1,2]", "", "error: cfg/../ios.json must be a JSON object: json: cannot unmarshal array into an object\n"},
      {"\"x\"", "", "error: cfg/../ios.json must be a JSON object: json: cannot unmarshal string into an object\n"},
      {"{} {}", "", "error: cfg/../ios.json must be a JSON object: json: invalid character '{' at offset 3 after the top-level value\n"},
      {"", "", "error: cfg/../ios.json must be a JSON object: json: unexpected end of input\n"},
      {"-", "", "error: open ios.json: no such file or directory\n"},
  };
  // Removing ios.json first means the missing-file case is made simply by not writing it.
  for (const auto& c : cases) {
    std::filesystem::remove("ios.json");
    if (c.file != "-") dir.write("ios.json", c.file);
    size_t before = srv.requests().size();
    RunResult r = env.run({"publish", "--platform", "ios", "--channel", "beta"});
    std::vector<std::string> got = requests();
    got.erase(got.begin(), got.begin() + before);
    // A failing case must stop before the plan request, so no request is recorded.
    if (c.config.empty()) {
      EXPECT_EQ(r.status, 1) << c.file;
      EXPECT_EQ(r.err, c.err) << c.file;
      EXPECT_THAT(got, IsEmpty()) << c.file;
      continue;
    }
    EXPECT_EQ(r.status, 0) << c.file << r.err;
    // Exactly the plan and the release are sent, and got[1] is the release.
    ASSERT_EQ(got.size(), 2u) << c.file;
    EXPECT_EQ(got[1], api("POST", "/v1/apps/demo/releases",
                          R"({"assets":null,"channel":"beta","config":)" + c.config +
                              R"(,"platform":"ios","rollout":100,"runtime":"rt"})"))
        << c.file;
  }
}

// Assets with the same content share one blob: the plan names it once per
// asset, and it is sent from the asset with the greater name. An entry the
// service lists twice is sent twice.
TEST_F(PublishTest, UploadsFollowThePlan) {
  // b.png and a.png share content while c.png differs.
  project("    android:\n        runtime: rt\n        assets: ota\n");
  dir.write("ota/b.png", "same");
  dir.write("ota/a.png", "same");
  dir.write("ota/c.png", "other");
  std::string same = sha256Hex("same"), other = sha256Hex("other");
  // The plan names same once and other twice; absent, null and empty headers all send no extra
  // headers.
  answers({{"/v1/apps/demo/blobs/plan", 200,
            R"({"uploads":[{"sha256":")" + same + R"(","url":")" + srv.url() + R"(/up/s"},)"
            R"({"sha256":")" + other + R"(","url":")" + srv.url() + R"(/up/o1","headers":null},)"
            R"({"sha256":")" + other + R"(","url":")" + srv.url() + R"(/up/o2","headers":{}}]})"},
           {"/up/", 204, ""},
           {"/v1/apps/demo/releases", 200, kRelease}});

  // A negative rollout passes through as -5.
  RunResult r = env.run({"publish", "--platform", "android", "--channel", "prod", "--rollout", "-5"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string("published rel_1 (seq 7) to android/prod at -5% ") + kDash + " 3 assets, 3 uploaded\n");
  // same is uploaded from b.png, the later name, and other is uploaded twice because the plan
  // lists it twice.
  EXPECT_EQ(r.err, "uploading b.png (4 bytes)\nuploading c.png (5 bytes)\nuploading c.png (5 bytes)\n");
  EXPECT_THAT(requests(),
              ElementsAre(api("POST", "/v1/apps/demo/blobs/plan",
                              R"({"blobs":[)" + want("same") + "," + want("same") + "," + want("other") + "]}"),
                          upload("/up/s", {}, "same"), upload("/up/o1", {}, "other"), upload("/up/o2", {}, "other"),
                          api("POST", "/v1/apps/demo/releases",
                              R"({"assets":[)" + assetJSON("a.png", "same") + "," + assetJSON("b.png", "same") + "," +
                                  assetJSON("c.png", "other") +
                                  R"(],"channel":"prod","config":null,"platform":"android","rollout":-5,"runtime":"rt"})")));
}

// Each failure ends the command where it happens: what was sent before it
// stays sent, nothing after it is asked for.
TEST_F(PublishTest, FailuresStopTheRun) {
  // No runtime setting, so every release body here carries an empty runtime.
  project("    ios:\n        assets: ota\n");
  dir.write("ota/x.png", "xx");
  std::string digest = sha256Hex("xx");
  std::string upper = digest;
  // An upper-case digest isn't found, since the lookup compares digests as exact strings.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  std::string plan = R"({"uploads":[{"sha256":")" + digest + R"(","url":")" + srv.url() + R"(/up/x"}]})";
  std::string planReq = api("POST", "/v1/apps/demo/blobs/plan", R"({"blobs":[)" + want("xx") + "]}");
  std::string uploadReq = upload("/up/x", {}, "xx");
  std::string publishReq = api("POST", "/v1/apps/demo/releases",
                               R"({"assets":[)" + assetJSON("x.png", "xx") +
                                   R"(],"channel":"prod","config":null,"platform":"ios","rollout":100,"runtime":""})");
  // Each case gives the service's answers, the expected stderr and the requests that must have
  // been made before the stop.
  struct Case {
    std::vector<Answer> answers;
    std::string err;
    std::vector<std::string> sent;
  } cases[] = {
      {{{"/v1/apps/demo/blobs/plan", 401, R"({"error":"missing or invalid API key"})"}},
       "error: api: 401 missing or invalid API key\n",
       {planReq}},
      {{{"/v1/apps/demo/blobs/plan", 200, R"({"uploads":[{"sha256":")" + upper + R"(","url":"/nowhere"}]})"}},
       "error: server asked for unknown blob " + upper + "\n",
       {planReq}},
      {{{"/v1/apps/demo/blobs/plan", 200, R"({"uploads":[{"sha256":"","url":"/nowhere"}]})"}},
       "error: server asked for unknown blob \n",
       {planReq}},
      {{{"/v1/apps/demo/blobs/plan", 200, plan}, {"/up/", 403, "\n  token expired \n"}},
       "uploading x.png (2 bytes)\nerror: upload " + digest + ": 403 token expired\n",
       {planReq, uploadReq}},
      {{{"/v1/apps/demo/blobs/plan", 200, plan},
        {"/up/", 200, ""},
        {"/v1/apps/demo/releases", 409, R"({"error":"channel prod is locked"})"}},
       "uploading x.png (2 bytes)\nerror: api: 409 channel prod is locked\n",
       {planReq, uploadReq, publishReq}},
      {{{"/v1/apps/demo/blobs/plan", 200, "{}"}, {"/v1/apps/demo/releases", 201, R"({"release_id":5})"}},
       "error: json: cannot unmarshal number 5 into ReleaseResult.release_id of type string\n",
       {planReq, publishReq}},
  };
  for (const auto& c : cases) {
    answers(c.answers);
    size_t before = srv.requests().size();
    RunResult r = env.run({"publish", "--platform", "ios", "--channel", "prod"});
    // Every case fails with status 1 and prints only to stderr, any upload line coming before the
    // error.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    std::vector<std::string> got = requests();
    got.erase(got.begin(), got.begin() + before);
    // Comparing the whole list shows that nothing was requested after the failing step.
    EXPECT_EQ(got, c.sent) << c.err;
  }
}

// Nothing is sent before the local checks have passed.
TEST_F(PublishTest, LocalFailuresSendNothing) {
  // ios assets hold a bad card, while android's folder does not exist.
  project("    ios:\n        assets: ota/ios\n    android:\n        assets: ota/android\n");
  dir.write("ota/ios/sdui/cards/a.json", card("a", R"(,"extra":1)"));
  // Audience some is an error, unlike the warning a.json draws.
  dir.write("ota/ios/sdui/cards/b.json", R"({"schema":1,"id":"b","audience":"some",)"
                                         R"("placement":{"tabs":["discover"],"position":1},)"
                                         R"("body":{"type":"coinBalance"}})");
  RunResult r = env.run({"publish", "--platform", "ios", "--channel", "prod"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // Both findings print in name order, then the overall error, and stdout stays empty.
  EXPECT_EQ(r.err, std::string(kWarning) +
                       "ios: error: sdui/cards/b.json: audience: must be \"all\" or \"targeted\", got \"some\"\n"
                       "error: ios: server-driven UI definitions have errors; apps would drop them\n");

  r = env.run({"publish", "--platform", "android", "--channel", "prod"});
  EXPECT_EQ(r.status, 1);
  // The missing assets folder fails the scan before any request.
  EXPECT_EQ(r.err, "error: lstat ota/android: no such file or directory\n");

  r = env.run({"publish", "--platform", "ios", "--channel", "prod", "--rollout", "x"});
  EXPECT_EQ(r.status, 1);
  // Only the text from the last error line on is compared, since other output may come before it.
  EXPECT_EQ(r.err.substr(r.err.rfind("error:")), "error: invalid value \"x\" for flag -rollout: parse error\n");
  // None of the three failures sent a request.
  EXPECT_THAT(requests(), IsEmpty());
}

TEST_F(PublishTest, HelpListing) {
  // Help exits 0 and prints the flags to stderr, sorted by name, with their defaults.
  RunResult r = env.run({"publish", "-h"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Usage of vesk publish:\n"
            "  -channel string\n"
            "    \tchannel name, e.g. staging or prod\n"
            "  -file string\n"
            "    \tconfig file (default \"vesk.yaml\")\n"
            "  -platform string\n"
            "    \tios or android\n"
            "  -rollout int\n"
            "    \tpercent of devices (0-100) (default 100)\n");
}

}  // namespace
}  // namespace vesk::cli
