/*
 * Tests the release-service endpoints against a local TestServer that records each request it
 * receives and replies with whatever a test sets up. A fixture gives every test a new server, a
 * client pointed at it with a fixed token, and a temporary directory for files to upload. The
 * tests check the request each call sends (method, escaped target, JSON body, headers) and how
 * each call decodes the answer. They also pin down PutBlob's header handling, its error messages,
 * how it treats answer bodies that are cut short, files whose size differs from the size given,
 * and large files.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "client/client.h"
#include "client/test_server.h"

namespace vesk::client {
namespace {

using testing::Recorded;
using testing::TestServer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Pair;

// Members are built in declaration order, so srv already exists when SetUp reads its URL.
class EndpointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The base URL ends in a slash, yet the recorded targets start with a single "/v1/", so these
    // tests also cover how the client joins its base URL and a path.
    Result<Client> c = NewClient(srv.url() + "/", "vsk_secret");
    ASSERT_TRUE(c.ok());
    client.emplace(std::move(*c));
    // mkdtemp overwrites the XXXXXX in place, so the template has to be a writable array rather
    // than a string literal.
    char tmpl[] = "/tmp/vesk-endpoints-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

  // The ofstream is a temporary, so the file is flushed and closed before the path is returned.
  std::string writeFile(const std::string& name, const std::string& bytes) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  TestServer srv;
  std::optional<Client> client;
  Context ctx;
  std::string dir;
};

Asset asset(std::string name, std::string digest, int64_t size) { return Asset{name, digest, size, "/local/" + name}; }

// The app name holds a space and a slash, which must end up inside one escaped segment. The second
// upload uses the key "SHA256", which is matched without regard to case, and it has no headers, so
// its map stays empty.
TEST_F(EndpointTest, PlanBlobsRequestAndAnswer) {
  srv.respond(200, R"({"uploads":[{"sha256":"aa","url":"http://u/1?sig=x","headers":{"x-amz-acl":"private"}},)"
                   R"({"SHA256":"bb","url":"http://u/2"}]})");
  auto plan = client->PlanBlobs(ctx, "my app/two",
                                {asset("a.json", "aa", 3), asset("b.png", "bb", 5), asset("c.png", "bb", 5)});
  ASSERT_TRUE(plan.ok()) << plan.error().message;
  Recorded r = srv.last();
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/v1/apps/my%20app%2Ftwo/blobs/plan");
  // The duplicate digest "bb" is sent twice: PlanBlobs removes no duplicates.
  EXPECT_EQ(r.body, R"({"blobs":[{"sha256":"aa","size":3},{"sha256":"bb","size":5},{"sha256":"bb","size":5}]})");
  ASSERT_EQ(plan->size(), 2u);
  EXPECT_EQ((*plan)[0].SHA256, "aa");
  EXPECT_EQ((*plan)[0].URL, "http://u/1?sig=x");
  EXPECT_THAT((*plan)[0].Headers, ElementsAre(Pair("x-amz-acl", "private")));
  EXPECT_EQ((*plan)[1].SHA256, "bb");
  EXPECT_TRUE((*plan)[1].Headers.empty());
}

// An empty object, a null list and an empty answer body all yield an empty plan. An empty asset
// list is still sent as [] rather than null.
TEST_F(EndpointTest, PlanBlobsEdges) {
  for (std::string answer : {"{}", R"({"uploads":null})", ""}) {
    srv.respond(200, answer);
    auto plan = client->PlanBlobs(ctx, "app", {});
    ASSERT_TRUE(plan.ok()) << answer << ": " << plan.error().message;
    EXPECT_TRUE(plan->empty());
    EXPECT_EQ(srv.last().body, R"({"blobs":[]})");
  }
  srv.respond(200, R"({"uploads":[{"sha256":"aa","url":"u","headers":{"X":1}}]})");
  auto plan = client->PlanBlobs(ctx, "app", {});
  ASSERT_FALSE(plan.ok());
  // A non-string header value fails the whole decode, and the message names the number's text and
  // the field.
  EXPECT_EQ(plan.error().message, "json: cannot unmarshal number 1 into Upload.headers of type string");
}

// Without assets or config, both fields are written as null. The rollout value is sent as given,
// with no range check.
TEST_F(EndpointTest, PublishBody) {
  srv.respond(201, R"({"release_id":"rel_1","seq":42})");
  PublishBody b;
  b.channel = "beta";
  b.platform = "ios";
  b.rollout = 150;
  auto got = client->Publish(ctx, "app", b);
  ASSERT_TRUE(got.ok()) << got.error().message;
  EXPECT_EQ(got->ReleaseID, "rel_1");
  EXPECT_EQ(got->Seq, 42);
  Recorded r = srv.last();
  EXPECT_EQ(r.target, "/v1/apps/app/releases");
  EXPECT_EQ(r.body, R"({"assets":null,"channel":"beta","config":null,"platform":"ios","rollout":150,"runtime":""})");

  // The config repeats "alpha": the later value wins. Members come back sorted by name, while the
  // inner values keep their own member order and the number text 1.50e3 as written.
  auto cfg = decodeRawObject(R"({ "zeta": {"b": 1, "a": [true, null, 1.50e3]}, "alpha": "<\u00e9\ud83d\ude00>",
                                  "alpha": "last", "mid": {} })");
  ASSERT_TRUE(cfg.ok());
  b.assets = std::vector<Asset>{asset("sdui/cards/x.json", "ab", 12)};
  b.config = *cfg;
  b.runtime = "2.1";
  b.rollout = -5;
  ASSERT_TRUE(client->Publish(ctx, "app", b).ok());
  EXPECT_EQ(srv.last().body,
            R"({"assets":[{"name":"sdui/cards/x.json","sha256":"ab","size":12}],"channel":"beta",)"
            R"("config":{"alpha":"last","mid":{},"zeta":{"b":1,"a":[true,null,1.50e3]}},"platform":"ios",)"
            R"("rollout":-5,"runtime":"2.1"})");

  // Set but empty, assets and config are written as [] and {}, not null.
  b.assets = std::vector<Asset>{};
  b.config = RawObject{};
  ASSERT_TRUE(client->Publish(ctx, "app", b).ok());
  EXPECT_THAT(srv.last().body, HasSubstr(R"("assets":[],"channel":"beta","config":{},)"));
}

// "100%" in a release id becomes "100%25", and the channel in the JSON body stays unescaped.
TEST_F(EndpointTest, ChannelOperations) {
  srv.respond(200, R"({"release_id":"r","seq":3})");
  ASSERT_TRUE(client->Promote(ctx, "app", "100%", "beta?x", 25).ok());
  Recorded r = srv.last();
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/v1/apps/app/releases/100%25/promote");
  EXPECT_EQ(r.body, R"({"channel":"beta?x","rollout":25})");

  // A 202 answer that is not JSON still succeeds, because Rollout decodes no answer. Characters
  // such as + : = are left as they are, é becomes its UTF-8 percent form, and an empty channel
  // leaves an empty segment ("//").
  srv.respond(202, "this is not JSON");
  ASSERT_EQ(client->Rollout(ctx, "a+b:c=d", "é", "", 0), std::nullopt);
  r = srv.last();
  EXPECT_EQ(r.method, "PUT");
  EXPECT_EQ(r.target, "/v1/apps/a+b:c=d/channels/%C3%A9//rollout");
  EXPECT_EQ(r.body, R"({"rollout":0})");
  EXPECT_EQ(r.get("Content-Type"), "application/json");

  srv.respond(200, R"({"release_id":"r","seq":3})");
  // With no body the request carries Content-Length 0 and no Content-Type, but it still carries
  // the bearer token.
  for (std::string action : {"rollback", "revert"}) {
    auto got = action == "rollback" ? client->Rollback(ctx, "app", "android", "prod")
                                    : client->Revert(ctx, "app", "android", "prod");
    ASSERT_TRUE(got.ok()) << got.error().message;
    EXPECT_EQ(got->Seq, 3);
    r = srv.last();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/v1/apps/app/channels/android/prod/" + action);
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(r.get("Content-Length"), "0");
    EXPECT_FALSE(r.has("Content-Type"));
    EXPECT_EQ(r.get("Authorization"), "Bearer vsk_secret");
  }
  EXPECT_EQ(channelPath("my app", "ios", "a/b", "rollback"), "/v1/apps/my%20app/channels/ios/a%2Fb/rollback");
}

// The body holds a NUL byte and must arrive whole. Plan header names reach the server in canonical
// form, the plan's content-length of 999 is replaced by the 15 given, and the token is never sent
// to an upload URL.
TEST_F(EndpointTest, PutBlobSendsTheFileWithThePlanHeadersOnly) {
  std::string path = writeFile("blob", std::string("bytes\0of a file", 15));
  srv.respond(200, "");
  // Host, Transfer-Encoding and Trailer belong to the HTTP layer: a plan
  // can't set them.
  std::map<std::string, std::string> headers = {
      {"content-type", "image/png"}, {"content-length", "999"}, {"x-amz-META-id", "7"},
      {"host", "elsewhere.example"}, {"transfer-encoding", "chunked"}, {"trailer", "X-Sum"}};
  ASSERT_EQ(client->PutBlob(ctx, "d1", srv.url() + "/up/1?sig=abc&exp=9", headers, 15, path), std::nullopt);
  Recorded r = srv.last();
  EXPECT_EQ(r.method, "PUT");
  EXPECT_EQ(r.target, "/up/1?sig=abc&exp=9");
  EXPECT_EQ(r.body, std::string("bytes\0of a file", 15));
  EXPECT_EQ(r.get("Content-Length"), "15");
  EXPECT_EQ(r.get("Content-Type"), "image/png");
  EXPECT_EQ(r.get("X-Amz-Meta-Id"), "7");
  EXPECT_EQ(r.get("Host"), "127.0.0.1:" + std::to_string(srv.port()));
  EXPECT_FALSE(r.has("Authorization"));
  std::vector<std::string> names;
  for (const auto& h : r.headers) names.push_back(h.first);
  // Sorted first, because the order in which headers are sent is not what is being tested.
  std::sort(names.begin(), names.end());
  EXPECT_THAT(names, ElementsAre("Accept", "Content-Length", "Content-Type", "Host", "X-Amz-Meta-Id"));
}

// Every letter after the first and not after a dash is lowercased, so "MD5" becomes "Md5". A name
// with a space or a non-ASCII byte comes back unchanged.
TEST(CanonicalHeaderName, Forms) {
  std::pair<const char*, const char*> cases[] = {
      {"content-type", "Content-Type"}, {"CONTENT-MD5", "Content-Md5"}, {"x--y", "X--Y"},
      {"a1-b2", "A1-B2"},               {"bad name", "bad name"},       {"x\xc3\xa9", "x\xc3\xa9"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(canonicalHeaderName(in), want) << in;
}

// PutBlob reads at most 4096 bytes of an error answer, so the 'y' at index 4096 is never seen. The
// leading newline is trimmed, which leaves 4095 'x'.
TEST_F(EndpointTest, PutBlobErrors) {
  std::string path = writeFile("blob", "12345");
  std::string body(5000, 'x');
  body[0] = '\n';
  body[4096] = 'y';  // not read
  srv.respond(403, body, "text/plain");
  Status err = client->PutBlob(ctx, "d1", srv.url() + "/up", {}, 5, path);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "upload d1: 403 " + std::string(4095, 'x'));

  // With an empty body the message keeps the space that follows the status.
  srv.respond(500, "");
  err = client->PutBlob(ctx, "d2", srv.url() + "/up", {}, 5, path);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "upload d2: 500 ");

  // White space as Unicode defines it is trimmed.
  srv.respond(403, "\xC2\xA0\xE3\x80\x80 denied\xE2\x80\x83\n", "text/plain");
  err = client->PutBlob(ctx, "d4", srv.url() + "/up", {}, 5, path);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "upload d4: 403 denied");

  // A file that cannot be opened fails before any request is made, and the error keeps its
  // NotFound kind.
  err = client->PutBlob(ctx, "d3", srv.url() + "/up", {}, 5, dir + "/missing");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "open " + dir + "/missing: no such file or directory");
  EXPECT_TRUE(err->is(ErrorKind::NotFound));
}

// An answer whose body breaks off after the headers: an upload that
// succeeded does not read it, a refused one reports what came; any other
// call fails on it, whatever the status.
TEST_F(EndpointTest, AnswersCutShortAfterTheHeaders) {
  // status is captured by reference, so later steps change the answer's status without a new
  // handler. The handler announces 100 bytes and sends 8.
  int status = 200;
  srv.setHandler([&status](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_content_provider(100, "text/plain", [](size_t, size_t, httplib::DataSink& sink) {
      sink.write(" partial", 8);
      return false;  // the connection closes 92 bytes early
    });
  });
  std::string path = writeFile("blob", "12345");
  EXPECT_EQ(client->PutBlob(ctx, "d", srv.url() + "/up", {}, 5, path), std::nullopt);

  status = 403;
  Status err = client->PutBlob(ctx, "d", srv.url() + "/up", {}, 5, path);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "upload d: 403 partial");

  // A call that decodes its answer fails on the cut-short body whatever the status, and it fails
  // with a transport error prefixed by method and URL rather than an API error.
  for (int s : {200, 404}) {
    status = s;
    auto r = client->Rollback(ctx, "app", "ios", "prod");
    ASSERT_FALSE(r.ok()) << s;
    EXPECT_FALSE(r.error().is(ErrorKind::API)) << r.error().message;
    EXPECT_THAT(r.error().message, ::testing::StartsWith("POST \"" + srv.url() + "/v1/apps/app/channels/ios/prod/rollback\": "));
  }
}

// The file holds 5 bytes. A given size of 6, 4 or 0 each fails, and the shown URL drops its query,
// so the signature does not appear in the message.
TEST_F(EndpointTest, PutBlobRefusesAFileThatChangedSize) {
  srv.respond(200, "");
  std::string url = srv.url() + "/up?sig=secret";
  std::string shown = "PUT \"" + srv.url() + "/up\": ";
  std::string path = writeFile("blob", "12345");
  struct Case {
    int64_t size;
    const char* want;
  } cases[] = {
      {6, "the body holds fewer than the 6 bytes given as Content-Length (did the file change?)"},
      {4, "the body holds more than the 4 bytes given as Content-Length (did the file change?)"},
      {0, "the body holds more than the 0 bytes given as Content-Length (did the file change?)"},
  };
  for (const auto& c : cases) {
    Status err = client->PutBlob(ctx, "d", url, {}, c.size, path);
    ASSERT_TRUE(err) << c.size;
    EXPECT_EQ(err->message, shown + c.want);
  }
  // A file that is empty as scanned goes through.
  ASSERT_EQ(client->PutBlob(ctx, "d", url, {}, 0, writeFile("empty", "")), std::nullopt);
  EXPECT_EQ(srv.last().get("Content-Length"), "0");
}

TEST_F(EndpointTest, PutBlobStreamsLargeFiles) {
  std::string data(8 << 20, 0);
  // Adding i/4096 makes neighbouring 4096-byte blocks differ, so a repeated or dropped block would
  // change the body.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 4096);
  std::string path = writeFile("big", data);
  srv.respond(200, "");
  ASSERT_EQ(client->PutBlob(ctx, "d", srv.url() + "/big", {}, static_cast<int64_t>(data.size()), path), std::nullopt);
  Recorded r = srv.last();
  EXPECT_TRUE(r.body == data);
  // No Expect header is sent, so the body follows the headers without waiting for a 100 Continue.
  EXPECT_FALSE(r.has("Expect"));
}

}  // namespace
}  // namespace vesk::client
