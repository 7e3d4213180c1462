/*
 * Starts a program wired to three pipes so a test can feed its stdin, signal it and watch its
 * stderr while it runs, then collect the remaining output and the exit status. Child owns the pid
 * and the parent's pipe ends; the destructor kills and reaps any child that wait() has not already
 * reaped. Text read by waitForStderr is kept in errSoFar_, and wait() puts it in front of the
 * rest, so stderr comes back whole. runProcess is simply a Child followed at once by wait().
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace vesk::testing {

Child::Child(const std::vector<std::string>& argv, const ProcessOptions& opts) {
  int in[2], out[2], err[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) std::abort();
  ::signal(SIGPIPE, SIG_IGN);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(opts.mergeOutput ? out[1] : err[1], 2);
    // Without these closes the child would hold the write end of its own stdin pipe, so it would
    // never see end of input.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    // 126 marks a failed chdir and 127 a failed exec, so the two can be told apart in status.
    if (!opts.dir.empty() && ::chdir(opts.dir.c_str()) != 0) ::_exit(126);
    for (const auto& [k, v] : opts.env) {
      if (v.empty()) {
        ::unsetenv(k.c_str());
      } else {
        ::setenv(k.c_str(), v.c_str(), 1);
      }
    }
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
  // wait() later closes stdin, which is how the child sees this text end.
  if (!opts.stdinText.empty()) writeStdin(opts.stdinText);
}

Child::~Child() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  for (int fd : {in_, out_, err_}) {
    if (fd >= 0) ::close(fd);
  }
}

void Child::writeStdin(const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = ::write(in_, s.data() + off, s.size() - off);
    // On error or a closed reader, the remaining bytes are dropped without notice.
    if (n <= 0) return;
    off += static_cast<size_t>(n);
  }
}

void Child::closeStdin() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

void Child::signal(int sig) { ::kill(pid_, sig); }

std::string Child::waitForStderr(const std::string& text) {
  char buf[4096];
  // A read may run past text; those extra bytes stay in errSoFar_ and are returned again by
  // wait().
  while (errSoFar_.find(text) == std::string::npos) {
    ssize_t n = ::read(err_, buf, sizeof buf);
    if (n <= 0) break;
    errSoFar_.append(buf, static_cast<size_t>(n));
  }
  return errSoFar_;
}

ProcessResult Child::wait() {
  closeStdin();
  ProcessResult r;
  // Drain both pipes together so that neither can fill up and stall the child.
  std::string out, err;
  pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      // A hangup makes read return 0, which retires that slot; poll skips entries whose fd is
      // negative.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? out : err).append(buf, static_cast<size_t>(n));
      }
    }
  }
  int st = 0;
  ::waitpid(pid_, &st, 0);
  // Cleared so the destructor does not kill or wait on an already reaped pid.
  pid_ = -1;
  // A child killed by SIGKILL (9) reports 128 + 9 = 137.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.out = out;
  r.err = errSoFar_ + err;
  return r;
}

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& opts) {
  Child c(argv, opts);
  return c.wait();
}

}  // namespace vesk::testing
