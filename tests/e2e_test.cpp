// The built vesk against the built vesk-service, and against small servers
// made for one situation (an answer that never comes, uploads to watch,
// answers of an exact shape). Every service and server gets a free port;
// every child gets its own configuration folder and environment.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/sha256.h"
#include "process.h"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;

// Paths of the two programs under test, given to the build as macros.
const std::string kVesk = VESK_BINARY;
const std::string kServiceBin = VESK_SERVICE_BINARY;
// The API key that the service is started with; the tests also search requests for it to see where
// it was sent.
const std::string kKey = "vsk_e2e_0123456789";
// The separator that vesk prints in its publish summaries, kept as raw UTF-8 bytes.
const std::string kDash = "\xE2\x80\x94";

// A missing or unreadable file gives an empty string, which the Service constructor relies on
// while the service has not yet created its output file.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Creates any missing parent folders first, so tests can write deep asset paths such as
// ota/ios/sdui/cards directly.
void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

class TempFolder {
 public:
  TempFolder() {
    char tmpl[] = "/tmp/vesk-e2e-XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs a child to its end; one that is still running after `limit` is
// killed and the test fails.
ProcessResult finish(Child& c, std::chrono::seconds limit = 60s) {
  // A watchdog thread sleeps on cv for up to limit; the main thread blocks in c.wait() and then
  // sets done under mu and notifies, so the watchdog ends early. If limit passes first, the child
  // gets SIGKILL, which lets c.wait() return.
  std::mutex mu;
  std::condition_variable cv;
  bool done = false, killed = false;
  pid_t pid = c.pid();
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mu);
    // The predicate makes a spurious wakeup wait again, and it sees done already true when the
    // child ended before the wait began.
    if (!cv.wait_for(lock, limit, [&] { return done; })) {
      ::kill(pid, SIGKILL);
      killed = true;
    }
  });
  ProcessResult r = c.wait();
  {
    std::lock_guard<std::mutex> lock(mu);
    done = true;
  }
  cv.notify_all();
  watchdog.join();
  EXPECT_FALSE(killed) << "the child did not end within " << limit.count() << " s";
  return r;
}

// One run of vesk-service, its output in files.
class Service {
 public:
  Service(const std::string& dir, std::vector<std::string> extra = {}) : dir_(dir) {
    std::vector<std::string> args = {kServiceBin, "--port", "0", "--data", dir + "/data", "--key", kKey};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = ::fork();
    // In the forked child: stdout and stderr go to files in dir, and a failed execv ends the child
    // with status 127 through _exit, which skips the destructors of the parent's copied state.
    if (pid_ == 0) {
      int out = ::open((dir + "/service.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = ::open((dir + "/service.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(out, 1);
      ::dup2(err, 2);
      std::vector<char*> argv;
      // args is the child's own copy after fork, so its non-const data() can serve as argv.
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    for (int i = 0; i < 1000 && pid_ > 0; ++i) {
      std::string out = readFile(dir + "/service.out");
      if (size_t nl = out.find('\n'); nl != std::string::npos) {
        url_ = out.substr(std::string("listening on ").size(), nl - std::string("listening on ").size());
        port_ = std::stoi(url_.substr(url_.rfind(':') + 1));
        return;
      }
      // A service that exits before printing its line is reaped here; pid_ becomes -1, the loop
      // stops, and ok() stays false.
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
      std::this_thread::sleep_for(10ms);
    }
  }
  // Asks the service to stop with SIGTERM, gives it up to 500 polls of 10 ms, and only then kills
  // and reaps it.
  ~Service() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 500; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(10ms);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  // True only after the listening line was parsed.
  bool ok() const { return port_ > 0; }
  int port() const { return port_; }
  const std::string& url() const { return url_; }
  std::string errors() const { return readFile(dir_ + "/service.err"); }

 private:
  std::string dir_, url_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// Gives a connected loopback socket or -1. The 10 second receive timeout keeps get from blocking
// forever on a service that never answers.
int connectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval tv{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

struct Answer {
  int status = 0;
  std::string body;
};

// A GET of the service's read-only extras, with the key.
Answer get(int port, const std::string& path) {
  // A status of 0 means no connection or no readable answer.
  Answer a;
  int fd = connectTo(port);
  if (fd < 0) return a;
  // Connection: close lets the loop below read until the service closes, which yields the whole
  // answer without parsing its length.
  std::string req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + kKey +
                    "\r\nConnection: close\r\n\r\n";
  ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
  std::string raw;
  char buf[4096];
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) raw.append(buf, static_cast<size_t>(n));
  ::close(fd);
  size_t end = raw.find("\r\n\r\n");
  // The status is bytes 9 to 11 of the status line: "HTTP/1.1 200 OK" gives 200.
  if (raw.size() < 12 || end == std::string::npos) return a;
  a.status = std::stoi(raw.substr(9, 3));
  a.body = raw.substr(end + 4);
  return a;
}

// Text that does not parse leaves a document that is not an object, which callers check with
// IsObject.
rapidjson::Document parse(const std::string& text) {
  rapidjson::Document d;
  d.Parse(text.c_str());
  return d;
}

// Gives "<missing>" and, below, -999 for absent or wrongly typed members, so failed lookups show
// up as readable mismatches in expectations.
std::string str(const rapidjson::Value& v, const char* member) {
  if (!v.IsObject() || !v.HasMember(member) || !v[member].IsString()) return "<missing>";
  return v[member].GetString();
}
int64_t num(const rapidjson::Value& v, const char* member) {
  if (!v.IsObject() || !v.HasMember(member) || !v[member].IsInt64()) return -999;
  return v[member].GetInt64();
}

// An HTTP/1.1 server on 127.0.0.1 that keeps every request's raw bytes and
// answers with raw bytes from a handler: nothing (std::nullopt) holds the
// connection without an answer until the client or the server ends it, an
// empty text closes the connection without one, and an answer whose head
// says "Connection: close" is followed by the close, whatever its length
// promised.
struct RawRequest {
  // The head never contains the blank line; exchange strips it together with its CRLFs.
  std::string head;  // request line and headers, up to the blank line
  std::string body;
  std::string line() const { return head.substr(0, head.find("\r\n")); }
  // The target lies between the first and the last space of the request line: "PUT
  // /blob/1?sig=a%2Fb HTTP/1.1" gives /blob/1?sig=a%2Fb.
  std::string target() const {
    std::string l = line();
    size_t a = l.find(' '), b = l.rfind(' ');
    return l.substr(a + 1, b - a - 1);
  }
};

class RawServer {
 public:
  using Handler = std::function<std::optional<std::string>(const RawRequest&)>;

  // Binds to port 0 on loopback and reads the chosen port back with getsockname; the acceptor
  // thread starts last, after every field it uses is set.
  explicit RawServer(Handler h) : handler_(std::move(h)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  // The order matters. stop_ ends acceptLoop within one 20 ms poll, and joining it first means
  // conns_ cannot grow. shutdown wakes each serve thread blocked in recv, including those holding
  // a connection for a nullopt answer. The threads are joined outside mu_ because serve takes mu_
  // to remove its fd, so joining under the lock would deadlock.
  ~RawServer() {
    stop_ = true;
    acceptor_.join();
    std::vector<std::thread> conns;
    {
      std::lock_guard<std::mutex> lock(mu_);
      for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
      conns.swap(conns_);
    }
    for (auto& t : conns) t.join();
    ::close(listen_);
  }

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Returns a copy taken under the lock, since connection threads keep appending.
  std::vector<RawRequest> requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
  }
  // Waits until n requests have arrived; false after the limit.
  bool waitFor(size_t n, std::chrono::seconds limit = 20s) {
    std::unique_lock<std::mutex> lock(mu_);
    // Woken by exchange after each recorded request; the predicate covers requests that arrived
    // before the call.
    return cv_.wait_for(lock, limit, [&] { return requests_.size() >= n; });
  }

  // Gives an answer with a Content-Length header but no Connection header, so the connection stays
  // open for the client's next request.
  static std::string answer(int status, const std::string& reason, const std::string& body,
                            const std::string& type = "application/json") {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }

 private:
  // The short poll timeout lets the loop notice stop_ without a pending connection; the fd and its
  // thread are recorded under one lock so the destructor sees both or neither.
  void acceptLoop() {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0) continue;
      std::lock_guard<std::mutex> lock(mu_);
      open_.push_back(fd);
      conns_.emplace_back([this, fd] { serve(fd); });
    }
  }

  // Reads until the buffer holds `want` bytes; false at the end of input.
  bool fill(int fd, std::string& buf, size_t want) {
    char chunk[65536];
    while (buf.size() < want) {
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buf.append(chunk, static_cast<size_t>(n));
    }
    return true;
  }

  // The fd leaves open_ before it is closed, so the destructor never shuts down a number that the
  // system may already have handed out again.
  void serve(int fd) {
    exchange(fd);
    std::lock_guard<std::mutex> lock(mu_);
    open_.erase(std::find(open_.begin(), open_.end(), fd));
    ::close(fd);
  }

  // buf carries any bytes read past one request into the next iteration, so several requests on
  // one connection are split correctly. A request with no Content-Length header gets an empty
  // body.
  void exchange(int fd) {
    std::string buf;
    for (;;) {
      size_t end;
      char chunk[65536];
      while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return;
        buf.append(chunk, static_cast<size_t>(n));
      }
      RawRequest req;
      req.head = buf.substr(0, end);
      buf.erase(0, end + 4);
      std::smatch m;
      size_t length = 0;
      // The leading CRLF keeps the match off the request line; only the capitalizations C/c and
      // L/l of the header name are recognized.
      if (std::regex_search(req.head, m, std::regex("\r\n[Cc]ontent-[Ll]ength: *([0-9]+)"))) length = std::stoul(m[1]);
      if (!fill(fd, buf, length)) return;
      req.body = buf.substr(0, length);
      buf.erase(0, length);
      // The request is recorded only after the handler returns, so waitFor also means the handler
      // has produced its answer.
      std::optional<std::string> out = handler_(req);
      {
        std::lock_guard<std::mutex> lock(mu_);
        requests_.push_back(req);
      }
      cv_.notify_all();
      if (!out) {
        // Holds the connection without answering until the client closes it or the destructor's
        // shutdown makes recv return 0.
        while (!stop_ && ::recv(fd, chunk, sizeof chunk, 0) > 0) {
        }
        return;
      }
      if (out->empty()) return;
      ::send(fd, out->data(), out->size(), MSG_NOSIGNAL);
      // Only the head is searched, with the exact spelling. For "HTTP/1.1 200 OK\r\nConnection:
      // close\r\nContent-Length: 100\r\n\r\n{\"rel" the connection closes after 5 body bytes,
      // although 100 were promised.
      if (out->substr(0, out->find("\r\n\r\n")).find("\r\nConnection: close\r\n") != std::string::npos) return;
    }
  }

  Handler handler_;
  int listen_ = -1;
  int port_ = 0;
  // Atomic because the acceptor and every connection thread read it while the destructor sets it.
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  // Mutable so that the const requests() can lock it.
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<int> open_;  // connections not yet closed
  std::vector<std::thread> conns_;
  std::vector<RawRequest> requests_;
};

// A card of the feed without findings.
std::string card(const std::string& id) {
  return R"({"schema":1,"id":")" + id +
         R"(","audience":"all","placement":{"tabs":["discover"],"position":1},"body":{"type":"coinBalance"}})";
}

class E2E : public ::testing::Test {
 protected:
  // project is the working folder of every child and xdg its configuration home, so saved
  // credentials land in xdg/vesk/credentials inside the temporary folder.
  void SetUp() override {
    project = tmp.path() + "/project";
    xdg = tmp.path() + "/xdg";
    fs::create_directories(project);
  }

  // The child's environment: its own configuration folder, no key, no
  // proxy and no certificate settings from the outside.
  ProcessOptions options(std::map<std::string, std::string> extra = {}) const {
    ProcessOptions o;
    o.dir = project;
    o.env = {{"XDG_CONFIG_HOME", xdg}, {"VESK_API_KEY", ""},   {"VESK_API_URL", ""}, {"SSL_CERT_FILE", ""},
             {"SSL_CERT_DIR", ""},     {"http_proxy", ""},     {"https_proxy", ""},  {"HTTP_PROXY", ""},
             {"HTTPS_PROXY", ""},      {"ALL_PROXY", ""},      {"all_proxy", ""},    {"NO_PROXY", ""},
             {"no_proxy", ""}};
    // Values from extra replace the empty defaults; keyFor uses this to supply a real key and API
    // URL.
    for (auto& [k, v] : extra) o.env[k] = v;
    return o;
  }

  // Runs the built vesk in the project folder with the isolated environment and the 60 second
  // limit of finish.
  ProcessResult vesk(std::vector<std::string> args, std::map<std::string, std::string> extra = {},
                     const std::string& stdinText = "") {
    args.insert(args.begin(), kVesk);
    ProcessOptions o = options(std::move(extra));
    o.stdinText = stdinText;
    Child c(args, o);
    return finish(c);
  }

  // A project whose api is `api`, with the key in the environment.
  std::map<std::string, std::string> keyFor(const std::string& api) const {
    return {{"VESK_API_KEY", kKey}, {"VESK_API_URL", api}};
  }
  // platforms is appended as given under "platforms:", so callers pass already indented YAML.
  void writeProject(const std::string& api, const std::string& platforms) const {
    writeFile(project + "/vesk.yaml", "api: " + api + "\napp: demo\nplatforms:\n" + platforms);
  }

  TempFolder tmp;
  std::string project, xdg;
};

TEST_F(E2E, FullFlowAgainstTheService) {
  // svc is declared after the fixture's tmp exists and is destroyed first, so the service stops
  // before its data folder is removed.
  Service svc(tmp.path());
  ASSERT_TRUE(svc.ok()) << svc.errors();
  const std::string api = svc.url();
  ASSERT_EQ(api, "http://127.0.0.1:" + std::to_string(svc.port()));

  // init records the default android and ios entries shown below, each with an empty config.
  ProcessResult r = vesk({"init", "--app", "demo", "--api", api});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "wrote vesk.yaml\n");
  std::string yaml = readFile(project + "/vesk.yaml");
  EXPECT_EQ(yaml, "api: " + api +
                      "\napp: demo\nplatforms:\n"
                      "    android:\n        runtime: demo-android-rt-1\n        assets: ota/android\n        config: \"\"\n"
                      "    ios:\n        runtime: demo-ios-rt-1\n        assets: ota/ios\n        config: \"\"\n");
  // The ios platform gets a runtime configuration.
  yaml.replace(yaml.rfind("config: \"\""), 10, "config: ios-config.json");
  writeFile(project + "/vesk.yaml", yaml);
  // The config's members are written out of order; the release detail below shows the top-level
  // members reordered and those inside limits left as written.
  writeFile(project + "/ios-config.json", "{\"theme\": \"dark\", \"limits\": {\"b\": 2, \"a\": 1}}\n");
  const std::string welcome = card("welcome");
  // 3000 bytes of one repeated byte; the size appears in both the upload line and the release's
  // asset list.
  const std::string logo(3000, '\x89');
  writeFile(project + "/ota/ios/sdui/cards/welcome.json", welcome);
  writeFile(project + "/ota/ios/images/logo.png", logo);

  // The API is given with a trailing slash, and the key arrives on stdin with a newline; the
  // prompt, the message and the saved file all use the URL without the slash.
  r = vesk({"login", "--api", api + "/"}, {}, kKey + "\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "Paste API key for " + api + ": ");
  EXPECT_EQ(r.out, "saved key for " + api + " to " + xdg + "/vesk/credentials\n");
  EXPECT_EQ(readFile(xdg + "/vesk/credentials"), R"({"api":")" + api + R"(","key":")" + kKey + R"("})");
  struct stat st;
  ASSERT_EQ(::stat((xdg + "/vesk/credentials").c_str(), &st), 0);
  // The credentials file must be readable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // android has no ota/android folder, so it is skipped with a note on stderr, and the run still
  // exits 0.
  r = vesk({"validate"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "ios: 1 server-driven UI definitions OK\n");
  EXPECT_EQ(r.err, "android: skipped, no assets folder at ota/android\n");

  // First publish: both blobs are new.
  r = vesk({"publish", "--platform", "ios", "--channel", "staging", "--rollout", "50"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Upload lines come in name order, images/logo.png before sdui/cards/welcome.json.
  EXPECT_EQ(r.err, "uploading images/logo.png (3000 bytes)\nuploading sdui/cards/welcome.json (" +
                       std::to_string(welcome.size()) + " bytes)\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(r.out, m,
                               std::regex("ios: 1 server-driven UI definitions OK\n"
                                          "published (rel_[0-9a-f]+) \\(seq 1\\) to ios/staging at 50% " +
                                          kDash + " 2 assets, 2 uploaded\n")))
      << r.out;
  const std::string first = m[1];

  Answer a = get(svc.port(), "/v1/apps/demo/releases/" + first);
  ASSERT_EQ(a.status, 200) << a.body;
  // The release detail lists the assets by name with their SHA-256 and sizes, the 50% rollout, and
  // no promotion source.
  EXPECT_EQ(a.body, R"({"release_id":")" + first +
                        R"(","app":"demo","platform":"ios","channel":"staging","seq":1,"kind":"content",)"
                        R"("runtime":"demo-ios-rt-1","rollout":50,"assets":[{"name":"images/logo.png","sha256":")" +
                        sha256Hex(logo) + R"(","size":3000},{"name":"sdui/cards/welcome.json","sha256":")" +
                        sha256Hex(welcome) + R"(","size":)" + std::to_string(welcome.size()) +
                        R"(}],"config":{"limits":{"b":2,"a":1},"theme":"dark"},"promoted_from":null,)"
                        R"("rolled_back":false})");

  // Second publish of the same content: the service has every blob.
  r = vesk({"publish", "--platform", "ios", "--channel", "staging"});
  ASSERT_EQ(r.status, 0) << r.err;
  // With identical content every blob is already stored, so no upload lines appear; without
  // --rollout the release goes out at 100%.
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(std::regex_match(r.out, m,
                               std::regex("ios: 1 server-driven UI definitions OK\n"
                                          "published (rel_[0-9a-f]+) \\(seq 2\\) to ios/staging at 100% " +
                                          kDash + " 2 assets, 0 uploaded\n")))
      << r.out;
  const std::string second = m[1];
  // A publish of unchanged content still creates a new release with a new id.
  EXPECT_NE(second, first);

  // Promotion creates a release on prod with its own id and sequence, which records the release it
  // came from.
  r = vesk({"promote", second, "--channel", "prod", "--rollout", "10"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(std::regex_match(
      r.out, m, std::regex("promoted " + second + " to prod as (rel_[0-9a-f]+) \\(seq 1\\) at 10%\n")))
      << r.out;
  const std::string promoted = m[1];
  a = get(svc.port(), "/v1/apps/demo/channels/ios/prod");
  rapidjson::Document d = parse(a.body);
  ASSERT_TRUE(d.IsObject()) << a.body;
  EXPECT_EQ(str(d["current"], "release_id"), promoted);
  EXPECT_EQ(str(d["current"], "promoted_from"), second);
  EXPECT_EQ(num(d["current"], "rollout"), 10);

  r = vesk({"rollout", "--platform", "ios", "--channel", "prod", "--pct", "100"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "ios/prod now at 100%\n");
  EXPECT_EQ(r.err, "");
  d = parse(get(svc.port(), "/v1/apps/demo/channels/ios/prod").body);
  EXPECT_EQ(num(d["current"], "rollout"), 100);

  // Rolling back staging makes the first release current again at 100%, although it was published
  // at 50%.
  r = vesk({"rollback", "--platform", "ios", "--channel", "staging"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "rolled back ios/staging: now " + first + " (seq 1) for all devices\n");
  d = parse(get(svc.port(), "/v1/apps/demo/channels/ios/staging").body);
  EXPECT_EQ(str(d["current"], "release_id"), first);
  EXPECT_EQ(num(d["current"], "rollout"), 100);

  // revert refuses to run without --yes and exits 1 with the warning.
  r = vesk({"revert", "--platform", "ios", "--channel", "prod"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "error: revert removes all OTA content from every device on the channel; re-run with --yes\n");

  // The revert is itself a release of kind embedded, sequence 2 on prod, so rollback can undo it.
  r = vesk({"revert", "--platform", "ios", "--channel", "prod", "--yes"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(std::regex_match(
      r.out, m,
      std::regex("reverted ios/prod to embedded \\((rel_[0-9a-f]+), seq 2\\); 'vesk rollback' undoes this\n")))
      << r.out;
  d = parse(get(svc.port(), "/v1/apps/demo/channels/ios/prod").body);
  EXPECT_EQ(str(d["current"], "release_id"), std::string(m[1]));
  EXPECT_EQ(str(d["current"], "kind"), "embedded");

  r = vesk({"rollback", "--platform", "ios", "--channel", "prod"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "rolled back ios/prod: now " + promoted + " (seq 1) for all devices\n");

  // The service's refusals reach the user as they are.
  struct Refusal {
    std::vector<std::string> args;
    std::string err;
  } refusals[] = {
      {{"promote", "rel_none", "--channel", "prod"}, "error: api: 404 unknown release rel_none\n"},
      {{"promote", first, "--channel", "prod", "--rollout", "150"},
       "error: api: 400 rollout must be a whole number from 0 to 100\n"},
      {{"rollback", "--platform", "ios", "--channel", "prod"},
       "error: api: 409 no previous release on ios/prod to roll back to\n"},
      {{"rollback"}, "error: api: 400 platform and channel must not be empty\n"},
      {{"rollout", "--platform", "android", "--channel", "prod", "--pct", "5"},
       "error: api: 404 no current release on android/prod\n"},
  };
  // Each refusal exits 1, prints nothing on stdout, and passes the service's status and text
  // through after "api:".
  for (const auto& c : refusals) {
    r = vesk(c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }

  // The saved key goes nowhere else; the environment's key needs its API
  // named.
  writeFile(project + "/other.yaml", "api: http://localhost:" + std::to_string(svc.port()) + "\napp: demo\n");
  r = vesk({"rollback", "--file", "other.yaml", "--platform", "ios", "--channel", "prod"});
  EXPECT_EQ(r.err, "error: refusing to send the key saved for " + api + " to http://localhost:" +
                       std::to_string(svc.port()) + " (vesk.yaml); run 'vesk login --api http://localhost:" +
                       std::to_string(svc.port()) + "' if you trust it\n");
  // A key from the environment is refused unless VESK_API_URL names the project's API; keyFor
  // below supplies both.
  r = vesk({"rollout", "--platform", "ios", "--channel", "prod", "--pct", "5"}, {{"VESK_API_KEY", kKey}});
  EXPECT_EQ(r.err, "error: refusing to send VESK_API_KEY to " + api + " (vesk.yaml); set VESK_API_URL=" + api +
                       " to confirm that API\n");
  r = vesk({"rollout", "--platform", "ios", "--channel", "prod", "--pct", "5"}, keyFor(api));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "ios/prod now at 5%\n");
  // A wrong key does reach the confirmed API, and the service's 401 text is shown.
  r = vesk({"rollout", "--platform", "ios", "--channel", "prod", "--pct", "5"},
           {{"VESK_API_KEY", "vsk_wrong"}, {"VESK_API_URL", api}});
  EXPECT_EQ(r.err, "error: api: 401 missing or invalid API key\n");
}

std::string makeTestCA(const std::string& dir) {
  std::ofstream(dir + "/ext.cnf") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
  std::string q = " >/dev/null 2>&1";
  std::string cmd = "cd '" + dir + "' && " +
                    "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key"
                    " -out ca.pem -days 1 -subj /CN=vesk-e2e-ca" + q + " && " +
                    "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key"
                    " -out server.csr -subj /CN=localhost" + q + " && " +
                    "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 1"
                    " -extfile ext.cnf -out server.pem" + q;
  return std::system(cmd.c_str()) == 0 ? dir + "/ca.pem" : "";
}

TEST_F(E2E, HttpsThroughATestCA) {
  std::string certs = tmp.path() + "/certs";
  fs::create_directories(certs);
  std::string ca = makeTestCA(certs);
  ASSERT_FALSE(ca.empty()) << "openssl could not make the test certificates";
  // With a certificate and key the service serves HTTPS, as its printed URL shows.
  Service svc(tmp.path(), {"--cert", certs + "/server.pem", "--key-file", certs + "/server.key"});
  ASSERT_TRUE(svc.ok()) << svc.errors();
  EXPECT_EQ(svc.url(), "https://127.0.0.1:" + std::to_string(svc.port()));
  // The API is named by host name; the certificate's subjectAltName covers it.
  const std::string api = "https://localhost:" + std::to_string(svc.port());
  writeProject(api, "    ios:\n        runtime: rt\n        assets: ota\n");
  const std::string popup = R"({"schema":1,"id":"hello","audience":"all","body":{"type":"coinBalance"}})";
  writeFile(project + "/ota/sdui/popups/hello.json", popup);
  const std::map<std::string, std::string> trust = {{"SSL_CERT_FILE", ca}};

  // The pasted key has leading spaces and ends in CRLF; the publishes that follow succeed with the
  // saved key.
  ProcessResult r = vesk({"login", "--api", api}, trust, "  " + kKey + "\r\n");
  ASSERT_EQ(r.status, 0) << r.err;

  // Every command that must reach the service gets SSL_CERT_FILE pointing at the test CA.
  r = vesk({"publish", "--platform", "ios", "--channel", "prod"}, trust);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "uploading sdui/popups/hello.json (" + std::to_string(popup.size()) + " bytes)\n");
  EXPECT_THAT(r.out, MatchesRegex("ios: 1 server-driven UI definitions OK\n"
                                  "published rel_[0-9a-f]+ \\(seq 1\\) to ios/prod at 100% " +
                                  kDash + " 1 assets, 1 uploaded\n"));

  r = vesk({"publish", "--platform", "ios", "--channel", "prod", "--rollout", "20"}, trust);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_THAT(r.out, HasSubstr("(seq 2) to ios/prod at 20% " + kDash + " 1 assets, 0 uploaded\n"));

  r = vesk({"rollback", "--platform", "ios", "--channel", "prod"}, trust);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, MatchesRegex("rolled back ios/prod: now rel_[0-9a-f]+ \\(seq 1\\) for all devices\n"));

  // Without the test CA the service's certificate is not trusted, and
  // nothing reaches it.
  r = vesk({"rollout", "--platform", "ios", "--channel", "prod", "--pct", "5"});
  // The failure is a single error line naming the PUT request, with nothing on stdout.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, StartsWith("error: PUT \"" + api + "/v1/apps/demo/channels/ios/prod/rollout\": "));
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// An interrupt while a request waits for its answer ends the command at
// once with the request's error.
TEST_F(E2E, InterruptEndsAStalledRequest) {
  // stall records each request and never answers any of them.
  RawServer stall([](const RawRequest&) -> std::optional<std::string> { return std::nullopt; });
  // planner answers only the upload plan, sending the upload of x.bin to stall; every other
  // request is held like stall's.
  RawServer planner([&stall](const RawRequest& req) -> std::optional<std::string> {
    if (req.target() == "/v1/apps/demo/blobs/plan")
      return RawServer::answer(
          200, "OK", R"({"uploads":[{"sha256":")" + sha256Hex("bytes") + R"(","url":")" + stall.url() + R"(/up/1"}]})");
    return std::nullopt;
  });
  // Its content "bytes" matches the SHA-256 named in planner's plan.
  writeFile(project + "/ota/x.bin", "bytes");
  struct Case {
    RawServer* server;  // the api
    RawServer* stalled;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {&stall, &stall, {"rollback", "--platform", "ios", "--channel", "prod"},
       "error: POST \"" + stall.url() + "/v1/apps/demo/channels/ios/prod/rollback\": request interrupted\n"},
      {&planner, &stall, {"publish", "--platform", "ios", "--channel", "prod"},
       "uploading x.bin (5 bytes)\nerror: PUT \"" + stall.url() + "/up/1\": request interrupted\n"},
  };
  for (const auto& c : cases) {
    writeProject(c.server->url(), "    ios:\n        assets: ota\n");
    // Counting stall's requests first lets the second case wait for a new request rather than the
    // first case's.
    size_t before = c.stalled->requests().size();
    std::vector<std::string> argv = c.args;
    argv.insert(argv.begin(), kVesk);
    // The child is started directly rather than through vesk(), so the test can signal it while it
    // runs.
    Child child(argv, options(keyFor(c.server->url())));
    // Waiting until the request reaches the stalled server ensures that SIGINT arrives while vesk
    // waits for the answer.
    ASSERT_TRUE(c.stalled->waitFor(before + 1)) << "the request never came";
    auto start = std::chrono::steady_clock::now();
    child.signal(SIGINT);
    ProcessResult r = finish(child, 20s);
    // finish would kill the child at 20 seconds; the interrupt must end it well before that.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

// The key goes to the API only: neither an upload on another origin nor one
// on the API's own origin carries it, in any part of the request.
TEST_F(E2E, KeyNeverReachesUploads) {
  // outside is 12 bytes including an embedded NUL, so the given length keeps the text after the
  // NUL; inside is 11 bytes.
  const std::string inside = "same origin", outside = std::string("other\0origin", 12);
  RawServer uploads([](const RawRequest&) -> std::optional<std::string> { return RawServer::answer(200, "OK", ""); });
  // The handler needs the API server's own URL, which exists only after construction; apiServer is
  // set below, before any request is sent.
  RawServer* apiServer = nullptr;
  RawServer api([&](const RawRequest& req) -> std::optional<std::string> {
    std::string t = req.target();
    // The plan sends one upload to the uploads server under the name localhost, with a query
    // string and a token header, and one to the API's own origin with an Authorization header of
    // its own.
    if (t == "/v1/apps/demo/blobs/plan")
      return RawServer::answer(
          200, "OK",
          R"({"uploads":[{"sha256":")" + sha256Hex(outside) + R"(","url":"http://localhost:)" +
              std::to_string(uploads.port()) + R"(/blob/1?sig=a%2Fb","headers":{"x-upload-token":"t1"}},)" +
              R"({"sha256":")" + sha256Hex(inside) + R"(","url":")" + apiServer->url() +
              R"(/blob/2","headers":{"Authorization":"Bearer none"}}]})");
    // rfind with position 0 tests for the prefix /blob/.
    if (t.rfind("/blob/", 0) == 0) return RawServer::answer(201, "Created", "");
    if (t == "/v1/apps/demo/releases") return RawServer::answer(201, "Created", R"({"release_id":"r1","seq":3})");
    return RawServer::answer(404, "Not Found", "");
  });
  apiServer = &api;
  writeProject(api.url(), "    ios:\n        assets: ota\n");
  writeFile(project + "/ota/a.bin", inside);
  writeFile(project + "/ota/b.bin", outside);

  // The key comes from the saved credentials this time.
  ProcessResult r = vesk({"login", "--api", api.url()}, {}, kKey);
  ASSERT_EQ(r.status, 0) << r.err;
  r = vesk({"publish", "--platform", "ios", "--channel", "prod"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "published r1 (seq 3) to ios/prod at 100% " + kDash + " 2 assets, 2 uploaded\n");
  // Uploads run in the plan's order, b.bin first.
  EXPECT_EQ(r.err, "uploading b.bin (12 bytes)\nuploading a.bin (11 bytes)\n");

  std::vector<RawRequest> up = uploads.requests(), all = api.requests();
  ASSERT_EQ(up.size(), 1u);
  // The API sees the plan, the same-origin upload and the release creation, in that order.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(up[0].line(), "PUT /blob/1?sig=a%2Fb HTTP/1.1");
  // The plan gave the header in lower case; the request carries it as X-Upload-Token.
  EXPECT_THAT(up[0].head, HasSubstr("\r\nX-Upload-Token: t1"));
  EXPECT_EQ(up[0].body, outside);
  EXPECT_EQ(all[1].line(), "PUT /blob/2 HTTP/1.1");
  EXPECT_EQ(all[1].body, inside);
  // The plan's own Authorization header is passed on as given; the key is not.
  EXPECT_THAT(all[1].head, HasSubstr("\r\nAuthorization: Bearer none"));
  for (const RawRequest* q : {&up[0], &all[1]}) {
    EXPECT_THAT(q->head + q->body, Not(HasSubstr(kKey)));
    // No text with the key's prefix appears either, so no other key is sent.
    EXPECT_THAT(q->head + q->body, Not(HasSubstr("vsk_")));
  }
  // The plan and the release creation, the two API calls, both carry the key.
  for (const RawRequest* q : {&all[0], &all[2]}) EXPECT_THAT(q->head, HasSubstr("\r\nAuthorization: Bearer " + kKey + "\r\n"));
}

// Answers of exact shapes from a purpose-made service.
TEST_F(E2E, AnswerShapes) {
  std::string next;
  std::mutex mu;
  // Each request gets whatever next holds at that moment; mu guards next between the handler
  // threads and the test.
  RawServer srv([&](const RawRequest&) -> std::optional<std::string> {
    std::lock_guard<std::mutex> lock(mu);
    return next;
  });
  writeProject(srv.url(), "    ios:\n        runtime: rt\n");
  // Error lines quote the request URL, so the expected prefix includes the quotes.
  const std::string url = "\"" + srv.url() + "/v1/apps/demo/channels/ios/prod/revert\"";
  struct Case {
    std::string answer;
    int status;
    std::string out, err;
  } cases[] = {
      {RawServer::answer(201, "Created", R"({"release_id":"rel_e","seq":9,"extra":[1]})"), 0,
       "reverted ios/prod to embedded (rel_e, seq 9); 'vesk rollback' undoes this\n", ""},
      {RawServer::answer(200, "OK", ""), 0, "reverted ios/prod to embedded (, seq 0); 'vesk rollback' undoes this\n",
       ""},
      {RawServer::answer(429, "Slow Down", R"({"error":"slow down","retry":5})"), 1, "",
       "error: api: 429 slow down\n"},
      {RawServer::answer(502, "Whatever", "<html>bad gateway</html>", "text/html"), 1, "",
       "error: api: 502 Bad Gateway\n"},
      {RawServer::answer(401, "Unauthorized", R"({"Error":"key revoked"})"), 1, "", "error: api: 401 key revoked\n"},
      {RawServer::answer(409, "Conflict", R"({"error":""})"), 1, "", "error: api: 409 Conflict\n"},
      {RawServer::answer(460, "Odd", "{}"), 1, "", "error: api: 460 \n"},
      {RawServer::answer(200, "OK", R"({"release_id":"r","seq":1.5})"), 1, "",
       "error: json: cannot unmarshal number 1.5 into ReleaseResult.seq of type int64\n"},
  };
  // The answer is set before each run; each row shows how vesk maps that shape: extra members are
  // ignored, an empty body gives an empty id and seq 0, the error text comes from "error" or
  // "Error", and a non-JSON body or an empty error falls back to the standard status text.
  for (const auto& c : cases) {
    {
      std::lock_guard<std::mutex> lock(mu);
      next = c.answer;
    }
    ProcessResult r = vesk({"revert", "--yes", "--platform", "ios", "--channel", "prod"}, keyFor(srv.url()));
    EXPECT_EQ(r.status, c.status) << c.answer;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }

  // A connection closed without an answer, and one closed in the middle of
  // the answer body: one error line naming the request.
  for (std::string answer : {"", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 100\r\n\r\n{\"rel"}) {
    {
      // An empty answer makes the server close the connection unanswered; the other one closes
      // after 5 of 100 promised body bytes.
      std::lock_guard<std::mutex> lock(mu);
      next = answer;
    }
    ProcessResult r = vesk({"revert", "--yes", "--platform", "ios", "--channel", "prod"}, keyFor(srv.url()));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Either way vesk fails with exactly one error line naming the POST and its URL.
    EXPECT_THAT(r.err, StartsWith("error: POST " + url + ": "));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

}  // namespace
}  // namespace vesk::testing
