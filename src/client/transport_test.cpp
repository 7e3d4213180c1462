/*
 * Exercises the HTTP transport through Client against local TestServer instances that record every
 * request. It checks how redirects carry or drop the bearer key and rewrite methods, where
 * redirect chains stop, and whether the connection is reused. It also checks that header
 * validation happens before anything is sent, that a CA named by SSL_CERT_FILE is trusted, and how
 * cancellation, the whole-request time limit and URL display behave. mustClient and redirect set
 * up a client and a fixed Location reply. Stall parks a server handler on a condition variable so
 * a test can act while a request is still in flight.
 */
#include "client/transport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>

#include "client/client.h"
#include "client/test_server.h"

namespace vesk::client {
namespace {

using testing::Recorded;
using testing::TestCA;
using testing::TestServer;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Builds a client with the key vsk_secret, so later checks look for the header Bearer vsk_secret;
// a failed construction is recorded as a test failure with its message before value() is taken.
Client mustClient(const std::string& base) {
  Result<Client> c = NewClient(base, "vsk_secret");
  EXPECT_TRUE(c.ok()) << c.error().message;
  return std::move(c).value();
}

// Makes every request to from answer with status and a Location of to; both are captured by value,
// so the arguments need not outlive this call.
void redirect(TestServer& from, int status, const std::string& to) {
  from.setHandler([status, to](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_header("Location", to);
  });
}

TEST(Redirects, KeyStaysWithItsOrigin) {
  TestServer a, b;
  b.respond(200, R"({"release_id":"r","seq":1})");
  Client c = mustClient(a.url());
  Context ctx;
  JSONValue body = JSONValue::object({{"rollout", JSONValue::integer(5)}});

  // Another port, and another host name for the same address: no key.
  for (std::string target : {b.url() + "/landed?q=1", "http://localhost:" + std::to_string(a.port()) + "/x"}) {
    // The localhost target keeps a's port and changes only the host name, and the test still
    // expects the key to be dropped; a must then serve the follow-up itself, so only its first
    // request gets the 307.
    if (target.find("localhost") != std::string::npos) {
      // a answers its own redirect target once the redirect has been sent.
      bool first = true;
      a.setHandler([&first, target](const httplib::Request&, httplib::Response& res) {
        if (first) {
          first = false;
          res.status = 307;
          res.set_header("Location", target);
        } else {
          res.status = 200;
        }
      });
    } else {
      redirect(a, 307, target);
    }
    // std::nullopt means the whole call, redirect included, succeeded; after a 307 the follow-up
    // must keep the PUT method, the body and Content-Type.
    ASSERT_EQ(c.call(ctx, "PUT", "/start", &body, nullptr), std::nullopt) << target;
    // The redirect lands on a for the localhost target and on b otherwise; last() is the newest
    // request the chosen server recorded.
    Recorded landed = target.find("localhost") != std::string::npos ? a.last() : b.last();
    // front() is the very first request a recorded, which went to the configured base and so
    // carried the key.
    EXPECT_EQ(a.requests().front().get("Authorization"), "Bearer vsk_secret");
    EXPECT_EQ(landed.method, "PUT");
    EXPECT_EQ(landed.body, R"({"rollout":5})");
    EXPECT_EQ(landed.get("Content-Type"), "application/json");
    EXPECT_FALSE(landed.has("Authorization")) << target;
  }
}

TEST(Redirects, SameOriginKeepsKeyAndBrowserRulesForMethods) {
  TestServer a;
  Client c = mustClient(a.url());
  Context ctx;
  JSONValue body = JSONValue::object({{"x", JSONValue::integer(1)}});
  // Each row gives the expected follow-up: 301, 302 and 303 turn POST into GET, 303 also turns PUT
  // into GET, 302 leaves PUT alone, and 307 and 308 keep both method and body; a dropped body must
  // take Content-Type with it.
  struct Case {
    int status;
    std::string method, wantMethod;
    bool keepsBody;
  } cases[] = {
      {301, "POST", "GET", false}, {302, "POST", "GET", false}, {303, "POST", "GET", false},
      {303, "PUT", "GET", false},  {302, "PUT", "PUT", true},   {307, "POST", "POST", true},
      {308, "POST", "POST", true},
  };
  for (const auto& k : cases) {
    // hits is fresh for each row, so each row's first request gets the redirect and its second
    // falls through without a status being set.
    int hits = 0;
    a.setHandler([&](const httplib::Request&, httplib::Response& res) {
      if (hits++ == 0) {
        res.status = k.status;
        res.set_header("Location", "/second");
      }
    });
    ASSERT_EQ(c.call(ctx, k.method, "/first", &body, nullptr), std::nullopt);
    Recorded r = a.last();
    EXPECT_EQ(r.target, "/second");
    EXPECT_EQ(r.method, k.wantMethod) << k.status << " " << k.method;
    EXPECT_EQ(r.body, k.keepsBody ? R"({"x":1})" : "") << k.status;
    EXPECT_EQ(r.has("Content-Type"), k.keepsBody) << k.status;
    // The origin never changes, so the key survives every method rewrite.
    EXPECT_EQ(r.get("Authorization"), "Bearer vsk_secret");
  }
}

TEST(Redirects, KeyIsNotRestoredOnTheWayBackAndLoopsStop) {
  TestServer a, b;
  // b sends whatever it gets back to a at /back, and a's first request goes to b, so the chain
  // runs a, b, a.
  redirect(b, 302, a.url() + "/back");
  int hits = 0;
  a.setHandler([&](const httplib::Request&, httplib::Response& res) {
    if (hits++ == 0) {
      res.status = 302;
      res.set_header("Location", b.url() + "/away");
    }
  });
  Client c = mustClient(a.url());
  ASSERT_EQ(c.call(Context(), "GET", "/start", nullptr, nullptr), std::nullopt);
  EXPECT_EQ(a.last().target, "/back");
  // Once the key is dropped on leaving a's origin, it stays dropped when the chain comes back to
  // a.
  EXPECT_FALSE(a.last().has("Authorization"));

  // From now on every request to a redirects to a again; the message names the original request,
  // so the query in Location never appears.
  redirect(a, 302, "/loop?sig=hidden");
  Status err = c.call(Context(), "GET", "/loop", nullptr, nullptr);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "GET \"" + a.url() + "/loop\": stopped after 10 redirects");
  // Two requests come from the first chain; the rest are the original /loop plus its 10 followed
  // redirects, 11 in all.
  EXPECT_EQ(a.requests().size(), 2u + 11u);
}

TEST(Transport, KeepsTheConnectionBetweenCalls) {
  TestServer a;
  Client c = mustClient(a.url());
  ASSERT_EQ(c.call(Context(), "POST", "/1", nullptr, nullptr), std::nullopt);
  ASSERT_EQ(c.call(Context(), "POST", "/2", nullptr, nullptr), std::nullopt);
  auto reqs = a.requests();
  ASSERT_EQ(reqs.size(), 2u);
  // Equal client ports show that both calls went over one kept-open connection.
  EXPECT_EQ(reqs[0].remotePort, reqs[1].remotePort);
}

TEST(Transport, RefusesHeaderInjection) {
  TestServer a;
  Client c = mustClient(a.url());
  // A CR LF inside a value would start a new header line, so the value is refused; the space in
  // the second name is refused the same way, before any connection is made.
  Status err = c.PutBlob(Context(), "d", a.url() + "/u", {{"X-Meta", "a\r\nAuthorization: x"}}, 0, "/dev/null");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "PUT \"" + a.url() + "/u\": invalid header field value for \"X-Meta\"");
  err = c.PutBlob(Context(), "d", a.url() + "/u", {{"Bad Name", "v"}}, 0, "/dev/null");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "PUT \"" + a.url() + "/u\": invalid header field name \"Bad Name\"");
  err = c.PutBlob(Context(), "d", "file:///tmp/vesk-never-written", {}, 0, "/dev/null");
  ASSERT_TRUE(err);
  EXPECT_THAT(err->message, StartsWith("PUT \"file:///tmp/vesk-never-written\": "));
  // None of the three failed calls, the file URL included, reached the server.
  EXPECT_TRUE(a.requests().empty());
}

// Each test gets a fresh temporary directory with certificates made by TestCA and an HTTPS server
// using them; TearDown clears SSL_CERT_FILE so it does not leak into later tests, stops the
// server, then removes the directory.
class HTTPSTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vesk-tls-XXXXXX";
    dir_ = mkdtemp(tmpl);
    ca_.emplace(dir_);
    ASSERT_TRUE(ca_->ok) << "openssl could not make the test certificates";
    srv_.emplace(ca_->certFile, ca_->keyFile);
  }
  void TearDown() override {
    unsetenv("SSL_CERT_FILE");
    srv_.reset();
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string dir_;
  std::optional<TestCA> ca_;
  std::optional<TestServer> srv_;
};

TEST_F(HTTPSTest, TrustsTheCANamedBySSLCertFile) {
  std::string base = "https://localhost:" + std::to_string(srv_->port());
  srv_->respond(200, R"({"release_id":"r9","seq":9})");

  // Without SSL_CERT_FILE the test CA is not trusted, so the call fails in the handshake with a
  // TLS error that names the revert URL.
  unsetenv("SSL_CERT_FILE");
  Client c = mustClient(base);
  Result<ReleaseResult> r = c.Revert(Context(), "a", "p", "c");
  ASSERT_FALSE(r.ok());
  EXPECT_THAT(r.error().message, StartsWith("POST \"" + base + "/v1/apps/a/channels/p/c/revert\": TLS: "));

  setenv("SSL_CERT_FILE", ca_->caFile.c_str(), 1);
  Client trusted = mustClient(base);
  r = trusted.Revert(Context(), "a", "p", "c");
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->ReleaseID, "r9");
  // Over HTTPS to the same origin, the key is still sent.
  EXPECT_EQ(srv_->last().get("Authorization"), "Bearer vsk_secret");
}

// A server whose handler waits until the test lets it go.
class Stall {
 public:
  // The handler records that a request arrived, wakes any waiter, then blocks until release() or
  // 20 seconds; wait_for gives up the mutex while blocked, so waitForRequest and release can take
  // it.
  void hold(TestServer& srv) {
    srv.setHandler([this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock<std::mutex> lock(mu_);
      arrived_ = true;
      cv_.notify_all();
      cv_.wait_for(lock, std::chrono::seconds(20), [this] { return released_; });
      res.status = 200;
    });
  }
  void waitForRequest() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, std::chrono::seconds(20), [this] { return arrived_; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mu_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  // Both flags are guarded by mu_; released_ stays true once set, so later requests pass straight
  // through.
  bool arrived_ = false, released_ = false;
};

TEST(Cancellation, AbortsAStalledRequest) {
  TestServer srv;
  Stall stall;
  stall.hold(srv);
  Client c = mustClient(srv.url());
  Context ctx = Context::cancellable();
  // The interrupter cancels only after the server holds the request, so the cancel lands
  // mid-request and not before sending.
  std::thread interrupter([&] {
    stall.waitForRequest();
    ctx.cancel();
  });
  Status err = c.call(ctx, "POST", "/slow?sig=x", nullptr, nullptr);
  // Releasing before join keeps the server handler from waiting out its 20 seconds.
  stall.release();
  interrupter.join();
  ASSERT_TRUE(err);
  EXPECT_TRUE(err->is(ErrorKind::Interrupted));
  EXPECT_EQ(err->message, "POST \"" + srv.url() + "/slow\": request interrupted");
}

TEST(Transport, TimeLimitCoversTheWholeRequest) {
  TestServer srv;
  Stall stall;
  stall.hold(srv);
  // The limit is 1 second and the stalled handler holds for up to 20, so the failure shows that
  // the limit covers waiting for the response, not just connecting.
  std::unique_ptr<Transport> t = newTransport(1);
  Request req;
  req.method = "GET";
  req.url = srv.url() + "/slow";
  Result<Response> r = t->send(Context(), req);
  stall.release();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "GET \"" + srv.url() + "/slow\": timed out after 1 seconds");
  // A timeout is reported on its own, not as an interruption.
  EXPECT_FALSE(r.error().is(ErrorKind::Interrupted));
}

TEST(Cancellation, NothingIsSentAfterwards) {
  TestServer srv;
  Client c = mustClient(srv.url());
  Context ctx = Context::cancellable();
  // The context is cancelled before either call, so both must fail as interrupted without sending
  // anything.
  ctx.cancel();
  Status err = c.call(ctx, "POST", "/x", nullptr, nullptr);
  ASSERT_TRUE(err);
  EXPECT_TRUE(err->is(ErrorKind::Interrupted));
  err = c.PutBlob(ctx, "d", srv.url() + "/u", {}, 0, "/dev/null");
  ASSERT_TRUE(err);
  EXPECT_TRUE(err->is(ErrorKind::Interrupted));
  EXPECT_TRUE(srv.requests().empty());
}

TEST(DisplayURL, DropsQueryUserAndFragment) {
  // Query, fragment and user info are dropped, while path bytes stay as given, even a space or an
  // invalid percent escape; a URL without a host keeps what precedes the query.
  std::pair<const char*, const char*> cases[] = {
      {"https://u:p@host:8/a/b?sig=1#f", "https://host:8/a/b"},
      {"https://host/a b?x", "https://host/a b"},
      {"https://u:p@host/%zz?x", "https://host/%zz"},
      {"mailto:x?y", "mailto:x"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(displayURL(in), want) << in;
}

}  // namespace
}  // namespace vesk::client
