#pragma once
// Running commands in-process with captured streams, for tests.

#include <map>
#include <string>

#include "cli/commands.h"

namespace vesk::cli {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

struct FakeEnv {
  std::string stdinText;
  std::map<std::string, std::string> vars;
  std::string configDir = "vesk-config";
  Context ctx;

  RunResult run(const Args& args) const {
    StringReader in(stdinText);
    StringWriter out, err;
    Env env;
    env.Stdin = &in;
    env.Stdout = &out;
    env.Stderr = &err;
    env.Getenv = [this](const std::string& k) {
      auto it = vars.find(k);
      return it == vars.end() ? std::string() : it->second;
    };
    env.ConfigDir = configDir;
    RunResult r;
    r.status = Run(ctx, args, env);
    r.out = out.text;
    r.err = err.text;
    return r;
  }
};

// A fresh temporary folder that is the working folder while the object
// lives, and is removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  // Writes a file below the folder, creating its parent folders.
  void write(const std::string& rel, const std::string& content) const;
  std::string read(const std::string& rel) const;

 private:
  std::string path_;
  std::string oldCwd_;
};

}  // namespace vesk::cli
