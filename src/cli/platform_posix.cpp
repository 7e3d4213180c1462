/*
 * Supplies the process's standard streams as Reader and Writer objects over file descriptors 0, 1
 * and 2, finds the user's configuration folder from the environment, and routes SIGINT into a
 * Context. Each stream accessor returns a function-local static, so every call hands out the same
 * object. InterruptWatch copies its context into a file-level global that the signal handler
 * cancels, and its destructor puts SIGINT back to the default action.
 */
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/file.h"
#include "cli/platform.h"

namespace vesk::cli {

namespace {

// Loops until every byte is out, because one write may accept fewer bytes than asked; name_ only
// labels errors.
class FdWriter : public Writer {
 public:
  explicit FdWriter(int fd, const char* name) : fd_(fd), name_(name) {}
  Status write(std::string_view bytes) override {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        // A signal arriving mid-write gives EINTR, so the write is retried instead of failing.
        if (errno == EINTR) continue;
        return systemError("write", name_, errno);
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return std::nullopt;
  }

 private:
  int fd_;
  const char* name_;
};

class FdReader : public Reader {
 public:
  explicit FdReader(int fd) : fd_(fd) {}
  // Returns what a single read gives, which may be fewer than n bytes; 0 means end of input, and
  // interrupted reads are retried.
  Result<size_t> read(char* buf, size_t n) override {
    for (;;) {
      ssize_t k = ::read(fd_, buf, n);
      if (k >= 0) return static_cast<size_t>(k);
      if (errno != EINTR) return systemError("read", "/dev/stdin", errno);
    }
  }

 private:
  int fd_;
};

// Set by InterruptWatch's constructor and cancelled by the handler, so only the context of the
// latest watch is reached.
Context g_interrupted;

extern "C" void onInterrupt(int) { g_interrupted.cancel(); }

}  // namespace

Reader* processStdin() {
  static FdReader r(0);
  return &r;
}
Writer* processStdout() {
  static FdWriter w(1, "/dev/stdout");
  return &w;
}
Writer* processStderr() {
  static FdWriter w(2, "/dev/stderr");
  return &w;
}

Result<std::string> userConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Only an absolute XDG_CONFIG_HOME counts; an unset, empty or relative value falls back to HOME,
  // e.g. HOME=/home/u gives /home/u/.config.
  if (xdg && xdg[0] == '/') return std::string(xdg);
  const char* home = std::getenv("HOME");
  if (!home || !*home) return Error("neither $XDG_CONFIG_HOME nor $HOME are defined");
  return std::string(home) + "/.config";
}

InterruptWatch::InterruptWatch(const Context& ctx) {
  g_interrupted = ctx;
  struct sigaction sa {};
  sa.sa_handler = onInterrupt;
  sigemptyset(&sa.sa_mask);
  // SA_RESTART lets many interrupted system calls resume rather than fail with EINTR.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
}

InterruptWatch::~InterruptWatch() {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
}

}  // namespace vesk::cli
