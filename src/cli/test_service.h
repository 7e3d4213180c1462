#pragma once
// A fixture for commands that talk to the release service: a temporary
// project folder, a recording server on 127.0.0.1 that answers by path, and
// an environment whose key may go to that server. Requests are compared as
// text: method and target, the headers sorted by name, a blank line, the
// body.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "cli/test_env.h"
#include "client/test_server.h"

namespace vesk::cli {

class ServiceCommandTest : public ::testing::Test {
 protected:
  static constexpr const char* kKey = "vsk_test";

  struct Answer {
    std::string prefix;  // of the request target
    int status;
    std::string body;
  };

  ServiceCommandTest() {
    env.vars = {{"VESK_API_KEY", kKey}, {"VESK_API_URL", srv.url()}};
    srv.respond(500, R"({"error":"unexpected request"})");
  }

  // The project file, with the server as api.
  void project(const std::string& platforms, const std::string& app = "demo") {
    dir.write("vesk.yaml", "api: " + srv.url() + "\napp: " + app + "\nplatforms:\n" + platforms);
  }

  // Answers each request with the first entry whose prefix the target has.
  void answers(std::vector<Answer> list) {
    srv.setHandler([list](const httplib::Request& req, httplib::Response& res) {
      for (const Answer& a : list) {
        if (req.target.compare(0, a.prefix.size(), a.prefix) != 0) continue;
        res.status = a.status;
        res.set_content(a.body, "application/json");
        return;
      }
      res.status = 500;
      res.set_content(R"({"error":"unexpected request"})", "application/json");
    });
  }

  static std::string show(const client::testing::Recorded& r) {
    std::vector<std::string> lines;
    for (const auto& [name, value] : r.headers) lines.push_back(name + ": " + value + "\n");
    std::sort(lines.begin(), lines.end());
    std::string s = r.method + " " + r.target + "\n";
    for (const auto& l : lines) s += l;
    return s + "\n" + r.body;
  }

  std::vector<std::string> requests() const {
    std::vector<std::string> out;
    for (const auto& r : srv.requests()) out.push_back(show(r));
    return out;
  }

  // A request of the API: the bearer key, and a JSON body when one is given.
  std::string api(const std::string& method, const std::string& target, const std::string& body = "",
                  bool hasBody = true) const {
    std::string s = method + " " + target + "\nAccept: */*\nAuthorization: Bearer " + kKey +
                    "\nContent-Length: " + std::to_string(body.size()) + "\n";
    if (hasBody) s += "Content-Type: application/json\n";
    return s + "Host: " + host() + "\n\n" + body;
  }

  // An upload: the plan's headers ("Name: value") and no key.
  std::string upload(const std::string& target, const std::vector<std::string>& headers,
                     const std::string& body) const {
    std::vector<std::string> lines = {"Accept: */*\n", "Content-Length: " + std::to_string(body.size()) + "\n",
                                      "Host: " + host() + "\n"};
    for (const auto& h : headers) lines.push_back(h + "\n");
    std::sort(lines.begin(), lines.end());
    std::string s = "PUT " + target + "\n";
    for (const auto& l : lines) s += l;
    return s + "\n" + body;
  }

  std::string host() const { return "127.0.0.1:" + std::to_string(srv.port()); }

  TempDir dir;
  client::testing::TestServer srv;
  FakeEnv env;
};

}  // namespace vesk::cli
