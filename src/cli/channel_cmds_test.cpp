/*
 * Runs the channel commands through env.run against a fake service and checks the exit status,
 * stdout, stderr and the one request each run sends. ChannelTest installs a project with an ios
 * platform and canned service answers. The plain TEST cases run with no vesk.yaml and no key, so
 * they reach only the local checks, the configuration error and the help output. The service, key
 * and configuration errors are also checked to leave stdout empty.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/test_service.h"

namespace vesk::cli {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ChannelTest : public ServiceCommandTest {
 protected:
  // Writes a project whose only platform is ios; the app name used in every expected path comes
  // from the fixture.
  ChannelTest() { project("    ios:\n        assets: ota/ios\n"); }
};

TEST_F(ChannelTest, PromoteSendsTheReleaseToAChannel) {
  // One answer serves every promote case, so each line prints rel_9 and seq 12 whatever release is
  // promoted.
  answers({{"/v1/apps/demo/releases/", 201, R"({"release_id":"rel_9","seq":12,"rollout":100})"}});
  // The second case mixes the single-dash and "=" flag forms; flag parsing stops at "ignored", so
  // the later "--rollout 7" is never read, and 150 is sent unchecked. The third case shows the
  // release id percent-encoded in the path (slash, space and UTF-8 bytes), "<" and ">" escaped in
  // the JSON body, and "0x10" read as 16.
  struct Case {
    Args args;
    std::string target, body, out;
  } cases[] = {
      {{"promote", "rel_1", "--channel", "prod"}, "/v1/apps/demo/releases/rel_1/promote",
       R"({"channel":"prod","rollout":100})", "promoted rel_1 to prod as rel_9 (seq 12) at 100%\n"},
      {{"promote", "rel_1", "-channel=prod", "--rollout", "150", "ignored", "--rollout", "7"},
       "/v1/apps/demo/releases/rel_1/promote", R"({"channel":"prod","rollout":150})",
       "promoted rel_1 to prod as rel_9 (seq 12) at 150%\n"},
      {{"promote", "r/1 é", "--rollout=0x10", "--channel", "a<b>?"},
       "/v1/apps/demo/releases/r%2F1%20%C3%A9/promote", R"({"channel":"a\u003cb\u003e?","rollout":16})",
       "promoted r/1 é to a<b>? as rel_9 (seq 12) at 16%\n"},
  };
  for (const auto& c : cases) {
    size_t before = srv.requests().size();
    RunResult r = env.run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    // Each run must send exactly one request, so a retry or an extra call fails here.
    ASSERT_EQ(srv.requests().size(), before + 1);
    EXPECT_EQ(show(srv.last()), api("POST", c.target, c.body));
  }
}

// The local checks of every channel command come before the configuration
// is read: these run in a folder without vesk.yaml and without a key.
TEST(ChannelCommands, LocalChecksComeFirst) {
  // Every error line carries the "error: " prefix and goes to stderr.
  const std::string usage = "error: usage: vesk promote RELEASE_ID --channel C [--rollout N]\n";
  const std::string pct = "error: --pct must be 0-100\n";
  const std::string yes =
      "error: revert removes all OTA content from every device on the channel; re-run with --yes\n";
  // The release must come before the flags and must not be empty. A rollout with no --pct keeps
  // the default -1, and "x" before --pct stops flag parsing, so -1 remains. For revert, "false",
  // "0" and a later "--yes=F" all leave the flag false.
  struct Case {
    Args args;
    std::string err;
  } cases[] = {
      {{"promote", "--channel", "prod", "rel_1"}, usage},
      {{"promote", "rel_1"}, usage},
      {{"promote", "rel_1", "--channel", ""}, usage},
      {{"promote", "", "--channel", "prod"}, usage},
      {{"promote"}, usage},
      {{"rollout", "--platform", "ios", "--channel", "prod"}, pct},
      {{"rollout", "--pct", "101"}, pct},
      {{"rollout", "--pct", "-5"}, pct},
      {{"rollout", "--pct=-1"}, pct},
      {{"rollout", "x", "--pct", "5"}, pct},
      {{"revert", "--platform", "ios", "--channel", "prod"}, yes},
      {{"revert", "--yes=false"}, yes},
      {{"revert", "--yes=0", "--platform", "ios"}, yes},
      {{"revert", "--yes", "--yes=F"}, yes},
  };
  TempDir dir;
  FakeEnv env;
  for (const auto& c : cases) {
    RunResult r = env.run(c.args);
    // Exit status 1 and an empty stdout show that no command got past its checks.
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err) << c.args[0];
  }

  // Past the local checks, the missing configuration is reported.
  const std::string noFile = "error: read vesk.yaml: open vesk.yaml: no such file or directory (run 'vesk init')\n";
  // These cases pass the local checks: 0 and 100 are the edges of the allowed range, rollback has
  // no check at all, and "--yes=true" confirms.
  for (Args args : {Args{"promote", "rel_1", "--channel", "prod"}, Args{"rollout", "--pct", "0"},
                    Args{"rollout", "--pct=100"}, Args{"rollback"}, Args{"revert", "--yes=true"}}) {
    RunResult r = env.run(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err, noFile) << args[0];
  }
}

TEST_F(ChannelTest, RolloutRollbackAndRevert) {
  // The rollout answer is not JSON yet the command succeeds, because the rollout answer is never
  // decoded. The last two entries answer the requests with an empty platform and channel and the
  // android revert, giving an empty id and seq 0.
  answers({{"/v1/apps/demo/channels/ios/prod/rollout", 200, "not json"},
           {"/v1/apps/demo/channels/ios/prod/rollback", 200, R"({"release_id":"rel_4","seq":5})"},
           {"/v1/apps/demo/channels/ios/a%2Fb/revert", 201, R"({"release_id":"rel_6","seq":8,"kind":"embedded"})"},
           {"/v1/apps/demo/channels//", 200, "{}"},
           {"/v1/apps/demo/channels/", 200, ""}});
  // "010" is read as octal and sends 8, and the channel "c h" is sent as "c%20h". The bare
  // rollback sends empty platform and channel, so its path holds three slashes in a row. The
  // channel "a/b" is escaped as "a%2Fb" in the path but printed as written.
  struct Case {
    Args args;
    std::string request, out;
  } cases[] = {
      {{"rollout", "--platform", "ios", "--channel", "prod", "--pct", "0"},
       api("PUT", "/v1/apps/demo/channels/ios/prod/rollout", R"({"rollout":0})"), "ios/prod now at 0%\n"},
      {{"rollout", "--platform", "ios", "--channel", "prod", "--pct", "100"},
       api("PUT", "/v1/apps/demo/channels/ios/prod/rollout", R"({"rollout":100})"), "ios/prod now at 100%\n"},
      {{"rollout", "--pct", "010", "--platform", "web", "--channel", "c h"},
       api("PUT", "/v1/apps/demo/channels/web/c%20h/rollout", R"({"rollout":8})"), "web/c h now at 8%\n"},
      {{"rollback", "--platform", "ios", "--channel", "prod"},
       api("POST", "/v1/apps/demo/channels/ios/prod/rollback", "", false),
       "rolled back ios/prod: now rel_4 (seq 5) for all devices\n"},
      {{"rollback"}, api("POST", "/v1/apps/demo/channels///rollback", "", false),
       "rolled back /: now  (seq 0) for all devices\n"},
      {{"revert", "--platform", "ios", "--channel", "a/b", "--yes"},
       api("POST", "/v1/apps/demo/channels/ios/a%2Fb/revert", "", false),
       "reverted ios/a/b to embedded (rel_6, seq 8); 'vesk rollback' undoes this\n"},
      {{"revert", "--yes=true", "--platform", "android", "--channel", "prod"},
       api("POST", "/v1/apps/demo/channels/android/prod/revert", "", false),
       "reverted android/prod to embedded (, seq 0); 'vesk rollback' undoes this\n"},
  };
  for (const auto& c : cases) {
    size_t before = srv.requests().size();
    RunResult r = env.run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(srv.requests().size(), before + 1);
    // The whole request (method, path and body) must match, not just its path.
    EXPECT_EQ(show(srv.last()), c.request);
  }
}

// An answer without release id or sequence number leaves them empty and 0.
TEST_F(ChannelTest, MissingAnswerMembers) {
  struct Case {
    // An empty body or JSON nulls leave the id empty and seq 0. "Release_ID" in other letter case
    // is still read as the release id, and a negative seq is printed as it comes.
    std::string answer, promoted, rolledBack, reverted;
  } cases[] = {
      {"", "promoted rel_1 to prod as  (seq 0) at 100%\n", "rolled back ios/prod: now  (seq 0) for all devices\n",
       "reverted ios/prod to embedded (, seq 0); 'vesk rollback' undoes this\n"},
      {R"({"release_id":null,"seq":null})", "promoted rel_1 to prod as  (seq 0) at 100%\n",
       "rolled back ios/prod: now  (seq 0) for all devices\n",
       "reverted ios/prod to embedded (, seq 0); 'vesk rollback' undoes this\n"},
      {R"({"Release_ID":"x"})", "promoted rel_1 to prod as x (seq 0) at 100%\n",
       "rolled back ios/prod: now x (seq 0) for all devices\n",
       "reverted ios/prod to embedded (x, seq 0); 'vesk rollback' undoes this\n"},
      {R"({"seq":-3})", "promoted rel_1 to prod as  (seq -3) at 100%\n",
       "rolled back ios/prod: now  (seq -3) for all devices\n",
       "reverted ios/prod to embedded (, seq -3); 'vesk rollback' undoes this\n"},
  };
  for (const auto& c : cases) {
    // The same answer is given to all three commands of the case, so each one decodes it the same
    // way.
    srv.respond(200, c.answer);
    RunResult r = env.run({"promote", "rel_1", "--channel", "prod"});
    EXPECT_EQ(r.out, c.promoted);
    r = env.run({"rollback", "--platform", "ios", "--channel", "prod"});
    EXPECT_EQ(r.out, c.rolledBack);
    r = env.run({"revert", "--platform", "ios", "--channel", "prod", "--yes"});
    EXPECT_EQ(r.out, c.reverted);
  }
}

// The service's refusal is the command's error; no result line is written.
TEST_F(ChannelTest, ServiceErrors) {
  struct Case {
    int status;
    // The message is the "error" member when it is a string; otherwise the status text is used.
    // The unknown status 599 has no text, so only the number remains, and the body "oops" is not
    // shown.
    std::string body, err;
  } cases[] = {
      {409, R"({"error":"release rel_1 is not content"})", "error: api: 409 release rel_1 is not content\n"},
      {409, R"({"error":7})", "error: api: 409 Conflict\n"},
      {404, "", "error: api: 404 Not Found\n"},
      {599, "oops", "error: api: 599 \n"},
  };
  // Each command turns every one of these answers into the same error line.
  const Args commands[] = {
      {"promote", "rel_1", "--channel", "prod"},
      {"rollout", "--platform", "ios", "--channel", "prod", "--pct", "50"},
      {"rollback", "--platform", "ios", "--channel", "prod"},
      {"revert", "--platform", "ios", "--channel", "prod", "--yes"},
  };
  for (const auto& c : cases) {
    srv.respond(c.status, c.body);
    for (const Args& args : commands) {
      RunResult r = env.run(args);
      EXPECT_EQ(r.status, 1) << args[0];
      EXPECT_EQ(r.out, "") << args[0];
      EXPECT_EQ(r.err, c.err) << args[0];
    }
  }

  // A decodable success answer of the wrong shape fails as well.
  srv.respond(200, R"({"release_id":"r","seq":"1"})");
  // A 200 answer whose seq is a string fails decoding, and the field is named in the message.
  RunResult r = env.run({"rollback", "--platform", "ios", "--channel", "prod"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "error: json: cannot unmarshal string into ReleaseResult.seq of type int64\n");
}

TEST_F(ChannelTest, KeyAndConfigurationErrorsSendNothing) {
  struct Case {
    // With no variables there is no key. A key without VESK_API_URL is refused for the api in
    // vesk.yaml, and the message names the setting that confirms it. The fixture's own variables
    // pass the key check, but --file points at a missing file.
    std::map<std::string, std::string> vars;
    Args args;
    std::string err;
  } cases[] = {
      {{}, {"rollback"}, "error: no API key: set VESK_API_KEY or run 'vesk login'\n"},
      {{{"VESK_API_KEY", kKey}}, {"promote", "rel_1", "--channel", "prod"},
       "error: refusing to send VESK_API_KEY to " + srv.url() + " (vesk.yaml); set VESK_API_URL=" + srv.url() +
           " to confirm that API\n"},
      {env.vars, {"rollout", "--pct", "5", "--file", "other.yaml"},
       "error: read other.yaml: open other.yaml: no such file or directory (run 'vesk init')\n"},
  };
  for (const auto& c : cases) {
    // A fresh FakeEnv per case holds only the given variables.
    FakeEnv e;
    e.vars = c.vars;
    RunResult r = e.run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
  }
  // Not one of these failures reached the service.
  EXPECT_THAT(requests(), IsEmpty());
}

TEST(ChannelCommands, HelpListings) {
  FakeEnv env;
  struct Case {
    Args args;
    // The four spellings --help, -help, -h and --h all print the flags sorted by name. A default
    // is shown only when it is not empty or false. The listing goes to stderr with status 0, and
    // promote shows it even after a release id.
    std::string listing;
  } cases[] = {
      {{"promote", "rel_1", "--help"},
       "Usage of vesk promote:\n"
       "  -channel string\n    \ttarget channel\n"
       "  -file string\n    \tconfig file (default \"vesk.yaml\")\n"
       "  -rollout int\n    \tpercent of devices (0-100) (default 100)\n"},
      {{"rollout", "-help"},
       "Usage of vesk rollout:\n"
       "  -channel string\n    \tchannel name, e.g. staging or prod\n"
       "  -file string\n    \tconfig file (default \"vesk.yaml\")\n"
       "  -pct int\n    \tpercent of devices (0-100) (default -1)\n"
       "  -platform string\n    \tios or android\n"},
      {{"rollback", "-h"},
       "Usage of vesk rollback:\n"
       "  -channel string\n    \tchannel name, e.g. staging or prod\n"
       "  -file string\n    \tconfig file (default \"vesk.yaml\")\n"
       "  -platform string\n    \tios or android\n"},
      {{"revert", "--h"},
       "Usage of vesk revert:\n"
       "  -channel string\n    \tchannel name, e.g. staging or prod\n"
       "  -file string\n    \tconfig file (default \"vesk.yaml\")\n"
       "  -platform string\n    \tios or android\n"
       "  -yes\n    \tconfirm: every device on this channel drops all OTA content\n"},
  };
  for (const auto& c : cases) {
    RunResult r = env.run(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.listing);
  }

  // An unknown flag prints the parser's message, then the listing, then the same message again as
  // the command's error, with status 1.
  RunResult r = env.run({"rollout", "--bogus"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "flag provided but not defined: -bogus\n" + cases[1].listing +
                       "error: flag provided but not defined: -bogus\n");
}

}  // namespace
}  // namespace vesk::cli
