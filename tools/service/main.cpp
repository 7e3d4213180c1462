// vesk-service: a local release service for development and tests. It keeps
// releases in <data>/service.db and blobs in <data>/blobs/, serves the release
// API over HTTP (or HTTPS with --cert and --key-file) and logs one line per
// request on standard output.

#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "blobs.h"
#include "handlers.h"
#include "store.h"

namespace {

// VESK_KEY_PREFIX is spliced in by string literal concatenation; the text goes to stdout for help
// and to stderr after a usage error.
const char kUsage[] =
    "usage: vesk-service [--listen ADDR] [--port N] [--data DIR] [--key KEY] "
    "[--cert FILE --key-file FILE]\n"
    "\n"
    "  --listen ADDR    address to listen on (default 127.0.0.1)\n"
    "  --port N         port; 0 picks a free one (default 8080)\n"
    "  --data DIR       folder of the releases and blobs (default vesk-service-data)\n"
    "  --key KEY        the accepted API key (default: $VESK_SERVICE_KEY); it must\n"
    "                   begin with " VESK_KEY_PREFIX "\n"
    "  --cert FILE      TLS certificate (PEM); with --key-file, serve HTTPS\n"
    "  --key-file FILE  TLS private key (PEM)\n";

// Empty cert and keyFile mean plain HTTP.
struct Options {
  std::string listen = "127.0.0.1";
  int port = 8080;
  std::string data = "vesk-service-data";
  std::string key;
  std::string cert, keyFile;
  bool help = false;
};

// Gives an error message, or nullopt on success. Each flag takes "--name value" or "--name=value";
// a help flag does not end parsing, so a later bad argument is still reported.
std::optional<std::string> parseArgs(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "-help" || arg == "--help") {
      o.help = true;
      continue;
    }
    std::string name = arg, value;
    bool inlineValue = false;
    // Only arguments starting with "--" split at the first '=': "--port=0" gives name "--port" and
    // value "0", while "-port=0" stays whole and is rejected as unknown.
    if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      inlineValue = true;
    }
    std::string* target = nullptr;
    // The port is first stored as text through the same target pointer as the other flags, then
    // converted below.
    std::string portText;
    if (name == "--listen") target = &o.listen;
    else if (name == "--port") target = &portText;
    else if (name == "--data") target = &o.data;
    else if (name == "--key") target = &o.key;
    else if (name == "--cert") target = &o.cert;
    else if (name == "--key-file") target = &o.keyFile;
    else return "unknown argument " + arg;
    if (!inlineValue) {
      if (i + 1 >= argc) return name + " needs a value";
      value = argv[++i];
    }
    *target = value;
    if (target == &portText) {
      char* end = nullptr;
      // The end pointer check rejects "80x", the empty check rejects "", and the range check
      // rejects "-1" and "70000".
      long p = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || p < 0 || p > 65535)
        return "--port must be a number from 0 to 65535";
      o.port = static_cast<int>(p);
    }
  }
  if (o.cert.empty() != o.keyFile.empty())
    return "--cert and --key-file go together";
  if (o.data.empty()) return "--data must not be empty";
  return std::nullopt;
}

// Usage errors exit with 2, runtime failures in fatal with 1.
int usageError(const std::string& msg) {
  std::fprintf(stderr, "vesk-service: %s\n%s", msg.c_str(), kUsage);
  return 2;
}

int fatal(const std::string& msg) {
  std::fprintf(stderr, "vesk-service: %s\n", msg.c_str());
  return 1;
}

// A colon marks an IPv6 literal, which needs brackets before a port: "::1" with port 8080 becomes
// "[::1]:8080".
std::string hostForURL(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vesk::service;

  Options opt;
  if (auto err = parseArgs(argc, argv, opt)) return usageError(*err);
  if (opt.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // The environment variable is read only when --key is absent or empty.
  if (opt.key.empty()) {
    const char* env = std::getenv("VESK_SERVICE_KEY");
    opt.key = env ? env : "";
  }
  if (opt.key.empty())
    return usageError("no API key: pass --key or set VESK_SERVICE_KEY");
  const std::string prefix = VESK_KEY_PREFIX;
  // The key must be strictly longer than the prefix, so a key equal to the prefix alone is
  // rejected.
  if (opt.key.size() <= prefix.size() || opt.key.compare(0, prefix.size(), prefix) != 0)
    return usageError("the API key must begin with " + prefix + " and go on after it");

  std::error_code ec;
  std::filesystem::create_directories(opt.data, ec);
  if (ec) return fatal("create " + opt.data + ": " + ec.message());
  auto blobs = BlobStore::open(opt.data + "/blobs");
  if (!blobs) return fatal(blobs.error().message);
  auto store = Store::open(opt.data + "/service.db");
  if (!store) return fatal(store.error().message);
  UploadTokens tokens;

  // Signals are taken by one thread with sigwait; every other thread,
  // the server's workers included, inherits the blocked mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // With SIGPIPE ignored, writing to a socket the client has closed gives an error instead of
  // ending the process.
  signal(SIGPIPE, SIG_IGN);

  bool tls = !opt.cert.empty();
  std::unique_ptr<httplib::Server> server;
  if (tls)
    server = std::make_unique<httplib::SSLServer>(opt.cert.c_str(), opt.keyFile.c_str());
  else
    server = std::make_unique<httplib::Server>();
  if (!server->is_valid())
    return fatal("cannot load the certificate " + opt.cert + " or the key " + opt.keyFile);

  int port = opt.port;
  // With port 0 the chosen port is returned, so the printed address and upload URLs carry the real
  // port.
  if (port == 0) {
    port = server->bind_to_any_port(opt.listen);
    if (port < 0) return fatal("cannot listen on " + opt.listen);
  } else if (!server->bind_to_port(opt.listen, port)) {
    return fatal("cannot listen on " + hostForURL(opt.listen) + ":" + std::to_string(port));
  }

  std::string scheme = tls ? "https" : "http";
  std::string authority = hostForURL(opt.listen) + ":" + std::to_string(port);
  // Service holds references to store, blobs and tokens, which stay in scope until main returns,
  // after the server has stopped.
  Service service{**store, *blobs, tokens, opt.key, scheme, authority};
  installRoutes(*server, service);

  std::mutex logMu;
  // The logger runs on worker threads; the line is built outside the lock, and the mutex keeps
  // whole lines from interleaving.
  server->set_logger([&logMu](const httplib::Request& req, const httplib::Response& res) {
    std::string line = logLine(req.method, req.target, res.status) + "\n";
    std::lock_guard<std::mutex> lock(logMu);
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
  });

  // The port is already bound here, so a client can connect once this line appears.
  std::printf("listening on %s://%s\n", scheme.c_str(), authority.c_str());
  std::fflush(stdout);

  std::atomic<bool> done{false};
  std::thread watcher([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    // The server may not have started listening yet; keep asking until the
    // main thread sees it has stopped.
    while (!done.load()) {
      server->stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });

  // Blocks until the server stops; its result decides the exit status.
  bool clean = server->listen_after_bind();
  done = true;
  // If the server stopped without a signal, the watcher is still in sigwait; this wakes it, and
  // since done is already true it skips the loop.
  pthread_kill(watcher.native_handle(), SIGTERM);
  watcher.join();

  {
    // The lock keeps "stopped" from mixing with a log line still being written.
    std::lock_guard<std::mutex> lock(logMu);
    std::puts("stopped");
    std::fflush(stdout);
  }
  return clean ? 0 : 1;
}
