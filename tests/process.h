#pragma once
// Running the built binaries as child processes, for the tests in this
// folder.

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace vesk::testing {

struct ProcessResult {
  int status = -1;      // exit status, or 128 + signal
  std::string out;      // standard output
  std::string err;      // standard error
};

struct ProcessOptions {
  std::string dir;                           // working folder; empty: current
  std::string stdinText;                     // written to the child's stdin, then closed
  std::map<std::string, std::string> env;    // added to (or, with "", removed from) the environment
  bool mergeOutput = false;                  // stderr goes to the same pipe as stdout (into out)
};

// Runs the program to its end.
ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& opts = {});

// A child that keeps running while the test talks to it.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const ProcessOptions& opts = {});
  ~Child();
  pid_t pid() const { return pid_; }
  // Reads standard error until it contains text (or the child closes it).
  std::string waitForStderr(const std::string& text);
  void writeStdin(const std::string& s);
  void closeStdin();
  void signal(int sig);
  // Waits for the end and collects the rest of the output.
  ProcessResult wait();

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string errSoFar_;
};

}  // namespace vesk::testing
