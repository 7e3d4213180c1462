#pragma once
// An HTTP(S) server on 127.0.0.1 for tests: records every request exactly
// (method, raw target, headers as named on the wire, body bytes) and
// answers with a handler the test sets.

#include <httplib.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vesk::client::testing {

struct Recorded {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string remotePort;  // tells connections apart

  bool has(const std::string& name) const {
    for (const auto& h : headers)
      if (h.first == name) return true;
    return false;
  }
  std::string get(const std::string& name) const {
    for (const auto& h : headers)
      if (h.first == name) return h.second;
    return "";
  }
};

class TestServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  // A plain HTTP server; with a certificate and key, an HTTPS one.
  explicit TestServer(const std::string& certFile = "", const std::string& keyFile = "") {
    if (certFile.empty()) {
      server_ = std::make_unique<httplib::Server>();
    } else {
      server_ = std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str());
    }
    auto h = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    const char* any = ".*";
    server_->Get(any, h).Post(any, h).Put(any, h).Patch(any, h).Delete(any, h);
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::yield();
  }
  ~TestServer() {
    server_->stop();
    thread_.join();
  }

  int port() const { return port_; }
  std::string url() const {
    return std::string(dynamic_cast<httplib::SSLServer*>(server_.get()) ? "https" : "http") +
           "://127.0.0.1:" + std::to_string(port_);
  }

  void setHandler(Handler h) {
    std::lock_guard<std::mutex> lock(mu_);
    handler_ = std::move(h);
  }
  // Answers every request with this status and body.
  void respond(int status, std::string body, std::string type = "application/json") {
    setHandler([status, body, type](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, type.c_str());
    });
  }

  std::vector<Recorded> requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
  }
  Recorded last() const {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_.empty() ? Recorded{} : requests_.back();
  }

 private:
  void handle(const httplib::Request& req, httplib::Response& res) {
    Handler h;
    {
      std::lock_guard<std::mutex> lock(mu_);
      Recorded r{req.method, req.target, {}, req.body, std::to_string(req.remote_port)};
      for (const auto& [name, value] : req.headers) {
        // The server's own notes about the connection are not headers.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
          continue;
        r.headers.emplace_back(name, value);
      }
      requests_.push_back(std::move(r));
      h = handler_;
    }
    if (h) {
      h(req, res);
    } else {
      res.status = 200;
    }
  }

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mu_;
  Handler handler_;
  std::vector<Recorded> requests_;
};

// A certificate authority made for one test run, and a certificate for
// localhost and 127.0.0.1 signed by it, in dir.
struct TestCA {
  std::string caFile, certFile, keyFile;
  bool ok = false;

  explicit TestCA(const std::string& dir) {
    caFile = dir + "/ca.pem";
    certFile = dir + "/server.pem";
    keyFile = dir + "/server.key";
    std::ofstream(dir + "/ext.cnf") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
    std::string q = " 2>/dev/null >/dev/null";
    std::string cmd =
        "cd '" + dir + "' && " +
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key"
        " -out ca.pem -days 1 -subj /CN=vesk-test-ca" + q + " && " +
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key"
        " -out server.csr -subj /CN=localhost" + q + " && " +
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 1"
        " -extfile ext.cnf -out server.pem" + q;
    ok = std::system(cmd.c_str()) == 0;
  }
};

}  // namespace vesk::client::testing
