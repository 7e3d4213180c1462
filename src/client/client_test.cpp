/*
 * Tests NewClient's URL rules and trimming, and Client::call against a local TestServer that
 * records each request. The tests cover the exact headers and body sent, how error answers map to
 * APIError and back, and success answers decoded through Rollback and Revert. They also cover the
 * 1 MiB answer cap and failures before or during sending.
 */
#include "client/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "client/test_server.h"

namespace vesk::client {
namespace {

using testing::Recorded;
using testing::TestServer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Pair;

// Fails the test with NewClient's message when the URL is refused. The default key lets later
// tests check it never appears in errors.
Client mustClient(const std::string& base, const std::string& key = "vsk_secret") {
  Result<Client> c = NewClient(base, key);
  EXPECT_TRUE(c.ok()) << c.error().message;
  return std::move(c).value();
}

// Header names as the server saw them, except those every request has.
std::vector<std::string> headerNames(const Recorded& r) {
  std::vector<std::string> names;
  for (const auto& h : r.headers)
    if (h.first != "Host" && h.first != "Accept") names.push_back(h.first);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(NewClient, ChecksTheBaseURL) {
  struct Case {
    std::string base;
    std::string err;  // empty: accepted
  } cases[] = {
      {"https://api.vesk.dev", ""},
      {"HTTPS://Api.Vesk.Dev/v1/", ""},
      {"http://localhost", ""},
      {"http://localhost:8080/api", ""},
      {"http://127.0.0.1:9", ""},
      {"ftp://localhost", ""},
      {"http://LOCALHOST", "api url must be https (got \"http://LOCALHOST\"); API keys are never sent in clear text"},
      {"http://[::1]:80", "api url must be https (got \"http://[::1]:80\"); API keys are never sent in clear text"},
      {"http://127.0.0.2", "api url must be https (got \"http://127.0.0.2\"); API keys are never sent in clear text"},
      {"http://localhost.evil.example", "api url must be https (got \"http://localhost.evil.example\"); API keys are never sent in clear text"},
      {"http://api.vesk.dev", "api url must be https (got \"http://api.vesk.dev\"); API keys are never sent in clear text"},
      {"localhost:8080", "invalid api url \"localhost:8080\""},
      {"https://", "invalid api url \"https://\""},
      {"/api", "invalid api url \"/api\""},
      {"https://host:x/", "invalid api url \"https://host:x/\""},
      {"https://api.vesk.dev/\n", "invalid api url \"https://api.vesk.dev/\\n\""},
  };
  // An empty err in a case means the URL must be accepted; otherwise the exact message is
  // compared.
  for (const auto& c : cases) {
    Result<Client> got = NewClient(c.base, "k");
    if (c.err.empty()) {
      EXPECT_TRUE(got.ok()) << c.base << ": " << got.error().message;
    } else {
      ASSERT_FALSE(got.ok()) << c.base;
      EXPECT_EQ(got.error().message, c.err);
    }
  }
}

TEST(NewClient, TrimsTrailingSlashesOnly) {
  // The letter case of scheme, host and path is kept; only trailing slashes are removed.
  EXPECT_EQ(mustClient("HTTPS://Api.Vesk.Dev/Base///").base(), "HTTPS://Api.Vesk.Dev/Base");
  EXPECT_EQ(mustClient("https://api.vesk.dev").base(), "https://api.vesk.dev");
}

class CallTest : public ::testing::Test {
 protected:
  TestServer srv;
  Context ctx;
};

TEST_F(CallTest, SendsBodyKeyAndJSONHeaders) {
  srv.respond(200, "");
  // "/base//" is stored as "/base", so the target becomes "/base/v1/x%20y", with the path sent as
  // given.
  Client c = mustClient(srv.url() + "/base//");
  JSONValue body = JSONValue::object({{"a", JSONValue::string("<&>")}});
  ASSERT_EQ(c.call(ctx, "POST", "/v1/x%20y", &body, nullptr), std::nullopt);
  Recorded r = srv.last();
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/base/v1/x%20y");
  EXPECT_EQ(r.body, R"({"a":"\u003c\u0026\u003e"})");
  EXPECT_EQ(r.get("Authorization"), "Bearer vsk_secret");
  EXPECT_EQ(r.get("Content-Type"), "application/json");
  EXPECT_EQ(r.get("Content-Length"), "26");
  EXPECT_THAT(headerNames(r), ElementsAre("Authorization", "Content-Length", "Content-Type"));
}

TEST_F(CallTest, WithoutBodyNoContentTypeButKey) {
  srv.respond(200, "");
  Client c = mustClient(srv.url(), "");
  ASSERT_EQ(c.call(ctx, "POST", "/p", nullptr, nullptr), std::nullopt);
  ASSERT_EQ(c.call(ctx, "GET", "/g", nullptr, nullptr), std::nullopt);
  auto reqs = srv.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].body, "");
  // A POST without a body still sends Content-Length 0 but no Content-Type.
  EXPECT_THAT(headerNames(reqs[0]), ElementsAre("Authorization", "Content-Length"));
  EXPECT_EQ(reqs[0].get("Content-Length"), "0");
  // The blank after "Bearer" is trailing white space, which the server drops.
  EXPECT_EQ(reqs[0].get("Authorization"), "Bearer");
  EXPECT_EQ(reqs[1].method, "GET");
  // The GET sends neither length header, only the key.
  EXPECT_THAT(headerNames(reqs[1]), ElementsAre("Authorization"));
}

TEST_F(CallTest, ErrorAnswers) {
  // Cases cover the message fallback for a number, null, empty string, HTML, empty body and an
  // array, all of which give the reason phrase. A capitalised "Error" key is still read. 599 has
  // no phrase, and 304 counts as an error because only 200-299 succeed.
  struct Case {
    int status;
    std::string body;
    std::string want;
  } cases[] = {
      {409, R"({"error":"release exists"})", "api: 409 release exists"},
      {409, R"({"Error":"spelled differently","other":1})", "api: 409 spelled differently"},
      {409, R"({"error":5})", "api: 409 Conflict"},
      {409, R"({"error":null})", "api: 409 Conflict"},
      {409, R"({"error":""})", "api: 409 Conflict"},
      {409, "<html>busy</html>", "api: 409 Conflict"},
      {409, "", "api: 409 Conflict"},
      {404, "[]", "api: 404 Not Found"},
      {401, "", "api: 401 Unauthorized"},
      {429, "", "api: 429 Too Many Requests"},
      {599, "", "api: 599 "},
      {304, "", "api: 304 Not Modified"},
  };
  Client c = mustClient(srv.url());
  for (const auto& k : cases) {
    srv.respond(k.status, k.body);
    Status err = c.call(ctx, "POST", "/x", nullptr, nullptr);
    ASSERT_TRUE(err) << k.status << " " << k.body;
    EXPECT_EQ(err->message, k.want);
    // Every error answer must parse back to the same status and text.
    std::optional<APIError> api = asAPIError(*err);
    ASSERT_TRUE(api);
    EXPECT_EQ(api->Status, k.status);
    EXPECT_EQ(api->text(), k.want);
  }
}

TEST_F(CallTest, DecodesSuccessAnswers) {
  Client c = mustClient(srv.url());
  // Each success answer is served with status 201 and decoded by Rollback.
  auto decodeInto = [&](std::string body) -> std::pair<Status, ReleaseResult> {
    srv.respond(201, body);
    Result<ReleaseResult> r = c.Rollback(ctx, "app", "ios", "beta");
    if (!r) return {r.error(), {}};
    return {std::nullopt, *r};
  };
  // Surrounding blanks, unknown fields and a differently cased key are all accepted.
  auto [err, got] = decodeInto(R"( {"RELEASE_ID":"r1","seq":7,"extra":[1,{"x":null}]} )");
  EXPECT_EQ(err, std::nullopt);
  EXPECT_EQ(got.ReleaseID, "r1");
  EXPECT_EQ(got.Seq, 7);

  // An empty success body is no error and leaves the defaults.
  std::tie(err, got) = decodeInto("");
  EXPECT_EQ(err, std::nullopt);
  EXPECT_EQ(got.ReleaseID, "");

  // Text after the JSON value is rejected.
  std::tie(err, got) = decodeInto(R"({"release_id":"r1"} x)");
  ASSERT_TRUE(err);
  EXPECT_THAT(err->message, HasSubstr("json: "));

  std::tie(err, got) = decodeInto(R"({"seq":1.5,"release_id":"r2"})");
  ASSERT_TRUE(err);
  // A fractional seq fails with a message naming the field and its type.
  EXPECT_EQ(err->message, "json: cannot unmarshal number 1.5 into ReleaseResult.seq of type int64");
}

TEST_F(CallTest, AnswersAreCutAtOneMebibyte) {
  Client c = mustClient(srv.url());
  std::string pad(1 << 20, 'a');
  // Fits exactly: 1 MiB in all.
  srv.respond(200, R"({"release_id":")" + pad.substr(0, (1 << 20) - 25) + R"(","seq":1})");
  Result<ReleaseResult> r = c.Revert(ctx, "a", "p", "c");
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->Seq, 1);
  // One byte more and the closing brace is never read.
  srv.respond(200, R"({"release_id":")" + pad.substr(0, (1 << 20) - 24) + R"(","seq":1})");
  r = c.Revert(ctx, "a", "p", "c");
  ASSERT_FALSE(r.ok());
  EXPECT_THAT(r.error().message, HasSubstr("json: "));
  // An error answer is cut too, and then gives the reason phrase.
  srv.respond(500, R"({"error":")" + pad + R"("})");
  r = c.Revert(ctx, "a", "p", "c");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "api: 500 Internal Server Error");
}

TEST(Call, TransportErrorsNameMethodAndURL) {
  int port;
  {
    // The server is destroyed so its port refuses connections.
    TestServer gone;
    port = gone.port();
  }
  Client c = mustClient("http://127.0.0.1:" + std::to_string(port) + "/api");
  Status err = c.call(Context(), "POST", "/v1/x?token=abc", nullptr, nullptr);
  ASSERT_TRUE(err);
  // The message names the method and URL but drops the query, which holds a token here, and it
  // never contains the key.
  EXPECT_EQ(err->message, "POST \"http://127.0.0.1:" + std::to_string(port) + "/api/v1/x\": connection refused");
  EXPECT_THAT(err->message, Not(HasSubstr("vsk_secret")));
  // A transport failure is not an APIError.
  EXPECT_FALSE(asAPIError(*err));
}

TEST(Call, BadURLFailsWithoutSending) {
  TestServer srv;
  Client c = mustClient(srv.url());
  // A space in the path makes the URL invalid. No request reaches the server, but the message
  // still names the method and URL.
  Status err = c.call(Context(), "POST", "/a b", nullptr, nullptr);
  ASSERT_TRUE(err);
  EXPECT_THAT(err->message, HasSubstr("POST \"" + srv.url() + "/a b\": "));
  EXPECT_TRUE(srv.requests().empty());
}

}  // namespace
}  // namespace vesk::client
