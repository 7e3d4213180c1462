// Runs the built vesk-service on a free port and drives its API with raw
// HTTP requests.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <rapidjson/document.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "crypto.h"

namespace {

namespace fs = std::filesystem;

// Every service in these tests is started with this key. It carries the vsk_ prefix the service
// demands, and it must never show up in the log.
const char kKey[] = "vsk_selftest";

// A missing or unreadable file gives an empty string, which start relies on before the child has
// created its output file.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The helper uses the service's own Sha256, so its digests match the names of stored blob files.
std::string sha256(const std::string& data) {
  vesk::service::Sha256 h;
  h.update(data.data(), data.size());
  return h.hexDigest();
}

// ServiceProcess is one run of the service binary, its output in files.
class ServiceProcess {
 public:
  // start runs the binary and waits for its "listening on" line; it gives
  // false when the process ends first.
  bool start(const std::string& dir, std::vector<std::string> args) {
    // Each start writes to new numbered files, so a restarted service does not overwrite the
    // output of the run before it.
    outPath_ = dir + "/out-" + std::to_string(runs_) + ".txt";
    errPath_ = dir + "/err-" + std::to_string(runs_) + ".txt";
    ++runs_;
    // The binary goes first as argv[0], which is also the file execv runs.
    args.insert(args.begin(), VESK_SERVICE_BIN);
    pid_ = fork();
    // In the child, stdout and stderr are redirected to the files, and the exit status is 127 when
    // execv fails.
    if (pid_ == 0) {
      int out = open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, 1);
      dup2(err, 2);
      std::vector<char*> argv;
      // argv points into the strings of args, which stay alive until execv replaces the process.
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    for (int i = 0; i < 500; ++i) {
      std::string out = readFile(outPath_);
      size_t nl = out.find('\n');
      if (nl != std::string::npos) {
        firstLine_ = out.substr(0, nl);
        port_ = std::stoi(firstLine_.substr(firstLine_.rfind(':') + 1));
        return true;
      }
      int status;
      // A child that exits before printing a line is reaped here. Its status is saved for stop,
      // and pid_ is reset so stop does not signal it.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // After a timeout the child may still be running; pid_ stays set, so stop or the destructor
    // kills it.
    return false;
  }

  // stop sends SIGTERM and gives the exit status.
  int stop() {
    // Waits for the process after SIGTERM. A process ended by a signal rather than by exit reports
    // -1. Later calls, or a call after start reaped the child, just return the saved status.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status;
      waitpid(pid_, &status, 0);
      exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      pid_ = -1;
    }
    return exitStatus_;
  }
  ~ServiceProcess() { stop(); }

  int port() const { return port_; }
  const std::string& firstLine() const { return firstLine_; }
  std::string output() const { return readFile(outPath_); }
  std::string errors() const { return readFile(errPath_); }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  // Numbers the output files of successive starts.
  int runs_ = 0;
  int exitStatus_ = -1;
  std::string outPath_, errPath_, firstLine_;
};

struct Answer {
  int status = 0;
  std::string body;
  std::string contentType;
};

class ServiceTest : public ::testing::Test {
 protected:
  // Each test gets its own temporary folder, holding the output files and the data folder, and
  // starts with a running service.
  void SetUp() override {
    char tmpl[] = "/tmp/vesk-service-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    data_ = dir_ + "/data";
    startService();
  }
  void TearDown() override {
    service_.stop();
    // Removing the whole folder also removes the data, so no test sees another test's blobs or
    // releases.
    fs::remove_all(dir_);
  }

  void startService() {
    // Port 0 lets the service choose a free port, which start reads from the first line; on
    // failure the service's stderr is shown.
    ASSERT_TRUE(service_.start(dir_, {"--port", "0", "--data", data_, "--key", kKey}))
        << service_.errors();
  }

  // An empty key sends no Authorization header, and an empty body sends neither a body nor a
  // Content-Type. A transport failure becomes a test failure and returns an Answer with status 0.
  Answer send(const std::string& method, const std::string& path,
              const std::string& body = "", const std::string& key = kKey) {
    httplib::Client cli("127.0.0.1", service_.port());
    // URL encoding is off, so percent escapes, '+', ':' and '=' in paths reach the service exactly
    // as written.
    cli.set_url_encode(false);
    httplib::Request req;
    req.method = method;
    req.path = path;
    if (!key.empty()) req.set_header("Authorization", "Bearer " + key);
    if (!body.empty()) {
      req.body = body;
      req.set_header("Content-Type", "application/json");
    }
    auto res = cli.send(req);
    if (!res) {
      ADD_FAILURE() << method << " " << path << ": " << httplib::to_string(res.error());
      return {};
    }
    return {res->status, res->body, res->get_header_value("Content-Type")};
  }

  // upload sends data to an upload URL of the plan.
  Answer upload(const std::string& url, const std::string& data) {
    // The URL must point at this service's /upload/. Only the path and query are sent, with no API
    // key, so the token is the only credential.
    std::string prefix = "http://127.0.0.1:" + std::to_string(service_.port());
    EXPECT_EQ(url.rfind(prefix + "/upload/", 0), 0u) << url;
    return send("PUT", url.substr(prefix.size()), data, "");
  }

  static rapidjson::Document parse(const std::string& body) {
    rapidjson::Document doc;
    doc.Parse(body.c_str());
    // A parse error is reported, but the document is still returned.
    EXPECT_FALSE(doc.HasParseError()) << body;
    return doc;
  }

  static std::string planBody(const std::vector<std::pair<std::string, size_t>>& blobs) {
    // Example: {{"ab",3},{"cd",0}} gives
    // {"blobs":[{"sha256":"ab","size":3},{"sha256":"cd","size":0}]}.
    std::string out = R"({"blobs":[)";
    for (size_t i = 0; i < blobs.size(); ++i) {
      if (i) out += ",";
      out += R"({"sha256":")" + blobs[i].first + R"(","size":)" +
             std::to_string(blobs[i].second) + "}";
    }
    return out + "]}";
  }

  // plan asks for the blobs and gives the upload URLs by digest, in order.
  std::vector<std::pair<std::string, std::string>> plan(
      const std::string& app, const std::vector<std::pair<std::string, size_t>>& blobs) {
    // Any status but 200 fails the test, and every upload entry must tell the client to send
    // application/octet-stream.
    Answer a = send("POST", "/v1/apps/" + app + "/blobs/plan", planBody(blobs));
    EXPECT_EQ(a.status, 200) << a.body;
    std::vector<std::pair<std::string, std::string>> out;
    auto doc = parse(a.body);
    for (auto& u : doc["uploads"].GetArray()) {
      EXPECT_STREQ(u["headers"]["Content-Type"].GetString(), "application/octet-stream");
      out.emplace_back(u["sha256"].GetString(), u["url"].GetString());
    }
    return out;
  }

  static std::string publishBody(const std::string& channel, int rollout,
                                 const std::string& assets) {
    // assets is spliced in as raw JSON text, so "null" publishes a release without assets. config,
    // platform and runtime are fixed.
    return R"({"assets":)" + assets + R"(,"channel":")" + channel +
           R"(","config":{"theme":"dark"},"platform":"ios","rollout":)" +
           std::to_string(rollout) + R"(,"runtime":"2.1"})";
  }

  // release gives the id and seq of a release answer.
  static std::pair<std::string, int64_t> release(const Answer& a) {
    // A body without release_id, such as an error answer, fails the test and gives an empty id
    // with seq 0.
    auto doc = parse(a.body);
    if (!doc.IsObject() || !doc.HasMember("release_id")) {
      ADD_FAILURE() << a.status << " " << a.body;
      return {};
    }
    return {doc["release_id"].GetString(), doc["seq"].GetInt64()};
  }

  std::string dir_, data_;
  ServiceProcess service_;
};

TEST_F(ServiceTest, PlanUploadPublishPromoteRolloutRollbackRevert) {
  EXPECT_EQ(service_.firstLine(),
            "listening on http://127.0.0.1:" + std::to_string(service_.port()));

  // card is 16 bytes, the size its asset entry below states. empty checks that a zero-length blob
  // can be planned and stored.
  const std::string card = R"({"id":"welcome"})", image(70000, 'x'), empty;
  const std::string cardSHA = sha256(card), imageSHA = sha256(image),
                    emptySHA = sha256(empty);

  // The plan lists each missing blob once, in request order.
  auto uploads = plan("demo", {{imageSHA, image.size()},
                               {cardSHA, card.size()},
                               {imageSHA, image.size()},
                               {emptySHA, 0}});
  // Four entries that name image twice give three uploads, in the order each digest first appears.
  ASSERT_EQ(uploads.size(), 3u);
  EXPECT_EQ(uploads[0].first, imageSHA);
  EXPECT_EQ(uploads[1].first, cardSHA);
  EXPECT_EQ(uploads[2].first, emptySHA);
  EXPECT_EQ(upload(uploads[0].second, image).status, 200);
  EXPECT_EQ(upload(uploads[1].second, card).status, 200);
  // The zero-byte upload passes both checks: 0 bytes were expected and the empty string hashes to
  // its digest.
  EXPECT_EQ(upload(uploads[2].second, empty).status, 200);
  // The stored file is named by its digest inside blobs/ under the data folder.
  EXPECT_EQ(readFile(data_ + "/blobs/" + imageSHA), image);
  // With both blobs stored, planning them again asks for nothing.
  EXPECT_TRUE(plan("demo", {{imageSHA, image.size()}, {cardSHA, card.size()}}).empty());

  const std::string assets = R"([{"name":"images/big.png","sha256":")" + imageSHA +
                             R"(","size":70000},{"name":"sdui/cards/w.json","sha256":")" +
                             cardSHA + R"(","size":16}])";
  Answer pub = send("POST", "/v1/apps/demo/releases", publishBody("staging", 100, assets));
  EXPECT_EQ(pub.status, 201) << pub.body;
  auto [first, firstSeq] = release(pub);
  EXPECT_EQ(first.rfind("rel_", 0), 0u);
  // staging's first publish gets seq 1, and the second one, without assets, gets seq 2.
  EXPECT_EQ(firstSeq, 1);
  auto [second, secondSeq] = release(send(
      "POST", "/v1/apps/demo/releases", publishBody("staging", 100, "null")));
  EXPECT_EQ(secondSeq, 2);

  Answer got = send("GET", "/v1/apps/demo/releases/" + first);
  ASSERT_EQ(got.status, 200);
  auto doc = parse(got.body);
  // The release keeps the asset list and the config it was published with.
  EXPECT_EQ(doc["assets"].Size(), 2u);
  EXPECT_STREQ(doc["config"]["theme"].GetString(), "dark");
  EXPECT_STREQ(doc["runtime"].GetString(), "2.1");

  // Promote places a copy with its own id and the target channel's seq.
  Answer prom = send("POST", "/v1/apps/demo/releases/" + first + "/promote",
                     R"({"channel":"prod","rollout":10})");
  EXPECT_EQ(prom.status, 201) << prom.body;
  auto [promoted, promotedSeq] = release(prom);
  EXPECT_NE(promoted, first);
  // The copy is the first release of prod, so its seq starts again at 1.
  EXPECT_EQ(promotedSeq, 1);

  // The new rollout of prod's current release shows in the channel view, which also names the
  // release the copy came from.
  EXPECT_EQ(send("PUT", "/v1/apps/demo/channels/ios/prod/rollout", R"({"rollout":50})").status, 200);
  doc = parse(send("GET", "/v1/apps/demo/channels/ios/prod").body);
  EXPECT_STREQ(doc["current"]["release_id"].GetString(), promoted.c_str());
  EXPECT_EQ(doc["current"]["rollout"].GetInt(), 50);
  EXPECT_STREQ(doc["current"]["promoted_from"].GetString(), first.c_str());

  // Rollback goes to the previous release, and only once here.
  Answer back = send("POST", "/v1/apps/demo/channels/ios/staging/rollback");
  EXPECT_EQ(back.status, 200);
  // Rolling back staging from seq 2 makes the first release current again. A second rollback has
  // no earlier release left and gets 409.
  EXPECT_EQ(release(back), std::make_pair(first, int64_t{1}));
  Answer none = send("POST", "/v1/apps/demo/channels/ios/staging/rollback");
  EXPECT_EQ(none.status, 409);
  EXPECT_EQ(none.body, R"({"error":"no previous release on ios/staging to roll back to"})");

  // Revert records an embedded-only release that rollback undoes.
  Answer rev = send("POST", "/v1/apps/demo/channels/ios/staging/revert");
  EXPECT_EQ(rev.status, 201);
  auto [reverted, revertedSeq] = release(rev);
  // The revert takes seq 3: seq keeps rising even though seq 2 was rolled back.
  EXPECT_EQ(revertedSeq, 3);
  doc = parse(send("GET", "/v1/apps/demo/releases/" + reverted).body);
  EXPECT_STREQ(doc["kind"].GetString(), "embedded");
  EXPECT_TRUE(doc["assets"].IsNull());
  // Rolling back the revert makes the first release current, not the rolled-back second one.
  EXPECT_EQ(release(send("POST", "/v1/apps/demo/channels/ios/staging/rollback")).first, first);

  // One log line per request; no token or key appears in it.
  std::string log = service_.output();
  // Each line follows a newline, because the listening line comes first, and holds the method, the
  // path without its query, and the status.
  EXPECT_NE(log.find("\nPOST /v1/apps/demo/blobs/plan 200\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\nPUT /upload/" + imageSHA + " 200\n"), std::string::npos) << log;
  // The absence of "token" shows that the upload URLs' queries were left out of the log.
  EXPECT_EQ(log.find("token"), std::string::npos);
  EXPECT_EQ(log.find(kKey), std::string::npos);
  // SIGTERM should end the service with exit status 0.
  EXPECT_EQ(service_.stop(), 0);
}

TEST_F(ServiceTest, TheAPIKeyIsRequired) {
  // A wrong key, no header at all, the key plus one character and the key minus its last character
  // are all refused in the same way.
  for (const std::string& key : {std::string("vsk_wrong"), std::string(""),
                                 std::string(kKey) + "x", std::string("vsk_selftes")}) {
    Answer a = send("POST", "/v1/apps/demo/blobs/plan", R"({"blobs":[]})", key);
    EXPECT_EQ(a.status, 401) << key;
    EXPECT_EQ(a.body, R"({"error":"missing or invalid API key"})");
    EXPECT_EQ(a.contentType, "application/json");
  }
  // The connection stays usable after a refused request with a body.
  httplib::Client cli("127.0.0.1", service_.port());
  // Both requests use one kept-alive connection. The second succeeds only if the service read the
  // whole body of the first despite refusing it.
  cli.set_keep_alive(true);
  auto r1 = cli.Post("/v1/apps/demo/blobs/plan", {{"Authorization", "Bearer x"}},
                     R"({"blobs":[]})", "application/json");
  auto r2 = cli.Post("/v1/apps/demo/blobs/plan", {{"Authorization", std::string("Bearer ") + kKey}},
                     R"({"blobs":[]})", "application/json");
  ASSERT_TRUE(r1 && r2);
  EXPECT_EQ(r1->status, 401);
  EXPECT_EQ(r2->status, 200);
  // An empty blob list gives an empty upload list.
  EXPECT_EQ(r2->body, R"({"uploads":[]})");

  // Uploads take the URL's token, never the API key.
  std::string sha = sha256("data");
  // A valid API key without a token still gets 403, and nothing is written.
  Answer a = send("PUT", "/upload/" + sha, "data", kKey);
  EXPECT_EQ(a.status, 403);
  EXPECT_FALSE(fs::exists(data_ + "/blobs/" + sha));
}

TEST_F(ServiceTest, BadUploadsAreRefusedAndNothingIsStored) {
  // The content is 16 bytes, the size the plan announces.
  const std::string data = "the real content";
  const std::string sha = sha256(data);
  auto uploads = plan("demo", {{sha, data.size()}});
  ASSERT_EQ(uploads.size(), 1u);
  const std::string url = uploads[0].second;

  // A body of the same length with other bytes fails the digest check. A shorter and a longer body
  // fail the size check, and the longer one counts all 17 bytes it sent.
  struct Case {
    std::string body, message;
  } cases[] = {
      {"the fake content", "content does not match sha256 " + sha},
      {"short", "expected 16 bytes, got 5"},
      {data + "!", "expected 16 bytes, got 17"},
  };
  for (const Case& c : cases) {
    Answer a = upload(url, c.body);
    EXPECT_EQ(a.status, 400) << c.body;
    // Upload errors are plain text with a trailing newline, not JSON.
    EXPECT_EQ(a.body, c.message + "\n");
    EXPECT_EQ(a.contentType.rfind("text/plain", 0), 0u);
  }
  EXPECT_FALSE(fs::exists(data_ + "/blobs/" + sha));
  // The blobs folder must be empty: no blob and no temporary file of a refused upload.
  EXPECT_EQ(std::distance(fs::directory_iterator(data_ + "/blobs"), fs::directory_iterator()), 0)
      << "no temporary file is left behind";
  // The blob is still missing, so it is planned again. The failed attempts did not spend the first
  // URL's token, which is used below.
  EXPECT_EQ(plan("demo", {{sha, data.size()}}).size(), 1u);

  // A token belongs to one digest and is spent by a stored upload.
  std::string other = sha256("other");
  std::string wrongDigest = url;
  // The token is moved to a URL for another digest, which it is not bound to.
  wrongDigest.replace(wrongDigest.find(sha), sha.size(), other);
  EXPECT_EQ(upload(wrongDigest, "other").status, 403);
  // The original URL works once; after that its token is spent and the same upload is refused.
  EXPECT_EQ(upload(url, data).status, 200);
  EXPECT_EQ(upload(url, data).status, 403);
  EXPECT_EQ(readFile(data_ + "/blobs/" + sha), data);

  // Publishing names the blob that was never uploaded.
  std::string assets = R"([{"name":"a.json","sha256":")" + sha +
                       R"(","size":16},{"name":"b.png","sha256":")" + other +
                       R"(","size":5}])";
  Answer pub = send("POST", "/v1/apps/demo/releases", publishBody("staging", 100, assets));
  EXPECT_EQ(pub.status, 409);
  // Only one blob is missing, so the message has no "(and N more)" part.
  EXPECT_EQ(pub.body, R"({"error":"blob )" + other + R"( of b.png has not been uploaded"})");
}

TEST_F(ServiceTest, PathSegmentsAreDecoded) {
  // The app id carries an escaped space and an escaped slash, and the channel contains a '?'. Each
  // must come back decoded as one segment.
  Answer pub = send("POST", "/v1/apps/my%20app%2Ftwo/releases",
                    R"({"assets":null,"channel":"beta?x","config":null,"platform":"ios","rollout":100,"runtime":""})");
  ASSERT_EQ(pub.status, 201) << pub.body;
  // The '?' must be sent as %3F, because a raw '?' would start the query.
  Answer ch = send("GET", "/v1/apps/my%20app%2Ftwo/channels/ios/beta%3Fx");
  ASSERT_EQ(ch.status, 200) << ch.body;
  auto doc = parse(ch.body);
  EXPECT_STREQ(doc["current"]["app"].GetString(), "my app/two");
  EXPECT_STREQ(doc["current"]["channel"].GetString(), "beta?x");
  EXPECT_EQ(send("POST", "/v1/apps/my%20app%2Ftwo/channels/ios/beta%3Fx/revert").status, 201);
  // my%20app is another app without this channel, so the answer is 404.
  EXPECT_EQ(send("POST", "/v1/apps/my%20app/channels/ios/beta%3Fx/rollback").status, 404)
      << "another app";
  // '+', ':' and '=' stay as they are, since only percent escapes are decoded. %C3%A9 becomes the
  // bytes C3 A9, which form valid UTF-8.
  EXPECT_EQ(send("POST", "/v1/apps/caf%C3%A9/channels/ios/a+b:c=d/revert").status, 201);
  doc = parse(send("GET", "/v1/apps/caf%C3%A9/channels/ios/a+b:c=d").body);
  EXPECT_STREQ(doc["current"]["app"].GetString(), "caf\xC3\xA9");
  EXPECT_STREQ(doc["current"]["channel"].GetString(), "a+b:c=d");
  // %FF alone is not UTF-8 and %ZZ is no hex escape. The empty channel between two slashes is
  // refused as well.
  EXPECT_EQ(send("POST", "/v1/apps/caf%FF/channels/ios/x/revert").status, 400) << "not UTF-8";
  EXPECT_EQ(send("POST", "/v1/apps/a/channels/ios/%ZZ/rollback").status, 400);
  EXPECT_EQ(send("POST", "/v1/apps/a/channels/ios//rollback").status, 400);
}

TEST_F(ServiceTest, MalformedRequestsGetClientErrors) {
  // prod gets one release first, so prod's rollout requests reach validation and a rollback on
  // prod finds nothing earlier.
  ASSERT_EQ(send("POST", "/v1/apps/demo/releases", publishBody("prod", 100, "null")).status, 201);
  // error is null where only the presence of an error member is checked, as for the parser's own
  // message. rel_x with a rollout of -5 expects 400 because the body is checked before the release
  // is looked up.
  struct Case {
    const char* method;
    const char* path;
    const char* body;
    int status;
    const char* error;
  } cases[] = {
      {"POST", "/v1/apps/demo/blobs/plan", "not json", 400, nullptr},
      {"POST", "/v1/apps/demo/blobs/plan", "[]", 400, "body must be a JSON object"},
      {"POST", "/v1/apps/demo/blobs/plan", R"({"blobs":{}})", 400, "blobs must be a list"},
      {"POST", "/v1/apps/demo/blobs/plan", R"({"blobs":[{"sha256":"ABC","size":1}]})", 400,
       "blobs[0].sha256 must be 64 lower-case hexadecimal characters"},
      {"POST", "/v1/apps/demo/releases",
       R"({"assets":null,"channel":"prod","config":null,"platform":"ios","rollout":101,"runtime":""})",
       400, "rollout must be a whole number from 0 to 100"},
      {"POST", "/v1/apps/demo/releases",
       R"({"assets":null,"channel":"prod","config":[1],"platform":"ios","rollout":1,"runtime":""})",
       400, "config must be a JSON object or null"},
      {"POST", "/v1/apps/demo/releases",
       R"({"assets":null,"channel":"","config":null,"platform":"ios","rollout":1,"runtime":""})",
       400, "channel must not be empty"},
      {"POST", "/v1/apps/demo/releases",
       R"({"assets":null,"channel":"prod","config":null,"platform":7,"rollout":1,"runtime":""})",
       400, "platform must be a string"},
      {"POST", "/v1/apps/demo/releases/rel_missing/promote", R"({"channel":"prod","rollout":5})",
       404, "unknown release rel_missing"},
      {"POST", "/v1/apps/demo/releases/rel_x/promote", R"({"channel":"prod","rollout":-5})", 400,
       "rollout must be a whole number from 0 to 100"},
      {"PUT", "/v1/apps/demo/channels/ios/prod/rollout", R"({"rollout":"50"})", 400,
       "rollout must be a whole number from 0 to 100"},
      {"PUT", "/v1/apps/demo/channels/ios/prod/rollout", R"({"rollout":50.5})", 400,
       "rollout must be a whole number from 0 to 100"},
      {"PUT", "/v1/apps/demo/channels/ios/nightly/rollout", R"({"rollout":50})", 404,
       "no current release on ios/nightly"},
      {"POST", "/v1/apps/demo/channels/ios/prod/rollback", "", 409,
       "no previous release on ios/prod to roll back to"},
      {"POST", "/v1/apps/demo/channels/ios/nightly/rollback", "", 404,
       "no current release on ios/nightly"},
      {"GET", "/v1/apps/demo/channels/ios/prod/rollout", "", 405, "method not allowed"},
      {"POST", "/v1/apps/demo/nothing", "", 404, "not found"},
  };
  // Every client error, whatever its status, must be a JSON object with an error member.
  for (const Case& c : cases) {
    Answer a = send(c.method, c.path, c.body);
    EXPECT_EQ(a.status, c.status) << c.method << " " << c.path << " " << c.body;
    auto doc = parse(a.body);
    ASSERT_TRUE(doc.IsObject() && doc.HasMember("error")) << a.body;
    if (c.error) {
      EXPECT_STREQ(doc["error"].GetString(), c.error) << c.path;
    }
  }
}

TEST_F(ServiceTest, DataPersistsAcrossRestarts) {
  const std::string data = "kept";
  auto uploads = plan("demo", {{sha256(data), data.size()}});
  ASSERT_EQ(uploads.size(), 1u);
  ASSERT_EQ(upload(uploads[0].second, data).status, 200);
  EXPECT_EQ(release(send("POST", "/v1/apps/demo/releases", publishBody("prod", 5, "null"))).second, 1);

  // A clean stop prints "stopped" and exits 0. The restart reuses the same data folder.
  EXPECT_EQ(service_.stop(), 0);
  EXPECT_NE(service_.output().find("\nstopped\n"), std::string::npos);
  startService();
  // After the restart the blob is still stored and prod's seq continues at 2, so blobs and
  // releases outlived the process.
  EXPECT_TRUE(plan("demo", {{sha256(data), data.size()}}).empty());
  EXPECT_EQ(release(send("POST", "/v1/apps/demo/releases", publishBody("prod", 5, "null"))).second, 2);
}

TEST(ServiceStart, RefusesAKeyWithoutThePrefix) {
  char tmpl[] = "/tmp/vesk-service-test-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  ServiceProcess p;
  // The service exits before its listening line, so start fails and reaps it. stop then returns
  // the saved exit status, 2.
  EXPECT_FALSE(p.start(tmpl, {"--port", "0", "--data", std::string(tmpl) + "/data",
                               "--key", "abc_123"}));
  EXPECT_EQ(p.stop(), 2);
  EXPECT_EQ(p.errors().rfind("vesk-service: the API key must begin with vsk_", 0), 0u)
      << p.errors();
  fs::remove_all(tmpl);
}

}  // namespace
