// The transport on libcurl. The library is loaded with dlopen on the first
// request, so commands that never talk to the service (version, validate)
// neither link nor initialise it.

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/format.h"
#include "base/url.h"
#include "client/transport.h"

namespace vesk::client {

namespace {

// The entry points of libcurl that the transport uses.
struct CurlAPI {
  CURLcode (*global_init)(long);
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL*);
  void (*easy_reset)(CURL*);
  // The call is variadic, so each option's argument must have the exact type libcurl expects;
  // hence the long literals and casts at the call sites.
  CURLcode (*setopt)(CURL*, CURLoption, ...);
  CURLcode (*getinfo)(CURL*, CURLINFO, ...);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
  CURLM* (*multi_init)();
  CURLMcode (*multi_cleanup)(CURLM*);
  CURLMcode (*multi_add)(CURLM*, CURL*);
  CURLMcode (*multi_remove)(CURLM*, CURL*);
  CURLMcode (*multi_perform)(CURLM*, int*);
  CURLMcode (*multi_poll)(CURLM*, curl_waitfd[], unsigned int, int, int*);
  CURLMsg* (*multi_info_read)(CURLM*, int*);
  const char* (*multi_strerror)(CURLMcode);
};

// Loads libcurl once per process; gives the API or why it can't be had.
const CurlAPI* loadCurl(std::string* why) {
  // These statics and call_once make loading happen at most once per process. A failure is stored
  // and returned on every later call, so the load is never retried.
  static CurlAPI api;
  static std::string failure;
  static std::once_flag once;
  std::call_once(once, [] {
    // RTLD_LOCAL keeps the library's symbols from being used to resolve other libraries loaded
    // later.
    void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* e = dlerror();
      failure = std::string("cannot load the HTTP library: ") + (e ? e : "libcurl.so.4");
      return;
    }
    bool ok = true;
    // sym assigns even a null pointer, casting it to the field's own pointer type. ok records
    // whether any lookup failed, so every symbol is tried.
    auto sym = [&](auto& fn, const char* name) {
      void* p = dlsym(lib, name);
      if (!p) ok = false;
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(p);
    };
    sym(api.global_init, "curl_global_init");
    sym(api.easy_init, "curl_easy_init");
    sym(api.easy_cleanup, "curl_easy_cleanup");
    sym(api.easy_reset, "curl_easy_reset");
    sym(api.setopt, "curl_easy_setopt");
    sym(api.getinfo, "curl_easy_getinfo");
    sym(api.easy_strerror, "curl_easy_strerror");
    sym(api.slist_append, "curl_slist_append");
    sym(api.slist_free_all, "curl_slist_free_all");
    sym(api.multi_init, "curl_multi_init");
    sym(api.multi_cleanup, "curl_multi_cleanup");
    sym(api.multi_add, "curl_multi_add_handle");
    sym(api.multi_remove, "curl_multi_remove_handle");
    sym(api.multi_perform, "curl_multi_perform");
    sym(api.multi_poll, "curl_multi_poll");
    sym(api.multi_info_read, "curl_multi_info_read");
    sym(api.multi_strerror, "curl_multi_strerror");
    if (!ok) {
      failure = "cannot load the HTTP library: libcurl.so.4 is too old";
      return;
    }
    // Global initialisation happens here, inside call_once, before any handle is made.
    if (api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) failure = "cannot initialise the HTTP library";
  });
  if (!failure.empty()) {
    *why = failure;
    return nullptr;
  }
  return &api;
}

// Byte-wise ASCII case folding, used to compare header names.
bool equalFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The scheme, host and port a URL goes to, the port filled in for http and
// https, for deciding whether a redirect leaves the origin.
std::string originKey(const std::string& url) {
  Result<URL> u = parseURL(url);
  // A key starting with a newline is never built for a parsed URL, so it equals no real origin,
  // only a URL with the same unparsable text.
  if (!u || !u->hasAuthority) return "\n" + url;  // never equal to a real origin
  std::string host = u->hostname();
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string port = u->port();
  if (port.empty()) port = u->scheme == "https" ? "443" : u->scheme == "http" ? "80" : "";
  return u->scheme + "://" + host + ":" + port;
}

// State shared with the callbacks during one exchange.
struct Exchange {
  Body* body = nullptr;
  int64_t length = 0;
  // Bytes handed to libcurl so far; seekBody sets it back to 0.
  int64_t sent = 0;
  Status bodyErr;
  std::string answer;
  // With maxAnswer 0, the first piece of the answer already overflows, so no body is kept and cut
  // is set.
  size_t maxAnswer = 0;
  bool cut = false;  // the answer went over maxAnswer and was not read further
  bool skipSuccessBody = false;
  // Reset at each status line, so after interim answers it holds the final answer's status.
  int headerStatus = 0;      // status of the last status line seen
  bool headersDone = false;  // the headers of the final answer are in
  bool skipped = false;      // stopped after a success answer's headers
};

Status lengthMismatch(int64_t length, bool longer) {
  return makeError(std::string("the body holds ") + (longer ? "more" : "fewer") + " than the " +
                   std::to_string(length) + " bytes given as Content-Length (did the file change?)");
}

// Reads from the body, never past the length, and checks that the body ends
// exactly there.
size_t readBody(char* buf, size_t size, size_t nitems, void* userdata) {
  auto* x = static_cast<Exchange*>(userdata);
  // The most to read is the smaller of libcurl's buffer and what is left of the declared length.
  // For example, with a length of 10, 8 bytes sent and a 16384-byte buffer, want is 2.
  size_t want = std::min<int64_t>(static_cast<int64_t>(size * nitems), x->length - x->sent);
  if (want == 0) return 0;
  Result<size_t> n = x->body->read(buf, want);
  if (!n) {
    x->bodyErr = n.error();
    return CURL_READFUNC_ABORT;
  }
  // The body ended before the declared length. The abort makes libcurl fail, and perform reports
  // bodyErr rather than libcurl's error.
  if (*n == 0) {
    x->bodyErr = lengthMismatch(x->length, false);
    return CURL_READFUNC_ABORT;
  }
  x->sent += static_cast<int64_t>(*n);
  // Once the declared length is reached, a one-byte probe checks that the body really ends there;
  // any extra byte fails the request.
  if (x->sent == x->length) {
    char extra;
    Result<size_t> more = x->body->read(&extra, 1);
    if (!more) {
      x->bodyErr = more.error();
      return CURL_READFUNC_ABORT;
    }
    if (*more > 0) {
      x->bodyErr = lengthMismatch(x->length, true);
      return CURL_READFUNC_ABORT;
    }
  }
  return *n;
}

int seekBody(void* userdata, curl_off_t offset, int origin) {
  auto* x = static_cast<Exchange*>(userdata);
  // Only a seek back to the first byte is supported. CANTSEEK tells libcurl that this body cannot
  // be positioned elsewhere.
  if (offset != 0 || origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
  if (Status err = x->body->rewind()) {
    x->bodyErr = err;
    return CURL_SEEKFUNC_FAIL;
  }
  // The count restarts, so readBody again limits the reads to the full length.
  x->sent = 0;
  return CURL_SEEKFUNC_OK;
}

size_t writeAnswer(char* data, size_t size, size_t nmemb, void* userdata) {
  auto* x = static_cast<Exchange*>(userdata);
  size_t n = size * nmemb;
  // This cannot underflow, because answer only ever grows up to maxAnswer.
  size_t room = x->maxAnswer - x->answer.size();
  if (n > room) {
    x->answer.append(data, room);
    x->cut = true;
    // Taking fewer bytes than offered makes libcurl end with CURLE_WRITE_ERROR, which perform
    // treats as a normal stop when cut is set.
    return 0;  // stops the transfer; what was kept is the answer
  }
  x->answer.append(data, n);
  return n;
}

// Follows the header lines of the answer: interim (1xx) answers come
// before the final one, whose headers end with an empty line.
size_t onHeader(char* data, size_t size, size_t nitems, void* userdata) {
  auto* x = static_cast<Exchange*>(userdata);
  size_t n = size * nitems;
  std::string_view line(data, n);
  // The status is the digits after the first space. For example, "HTTP/1.1 100 Continue" gives
  // 100, and a later "HTTP/1.1 200 OK" gives 200. headersDone is cleared because a new answer's
  // headers are starting.
  if (line.substr(0, 5) == "HTTP/") {
    size_t sp = line.find(' ');
    x->headerStatus = 0;
    for (size_t i = sp + 1; sp != std::string_view::npos && i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i)
      x->headerStatus = x->headerStatus * 10 + (line[i] - '0');
    x->headersDone = false;
  } else if ((line == "\r\n" || line == "\n") && x->headerStatus >= 200) {
    x->headersDone = true;
    if (x->skipSuccessBody && x->headerStatus <= 299) {
      x->skipped = true;
      // As in writeAnswer, this stop shows up as a write error, which perform accepts because
      // skipped is set.
      return 0;  // stops the transfer before the body
    }
  }
  return n;
}

// Used for OS and library messages, e.g. "Connection refused" becomes "connection refused".
std::string lowerFirst(std::string s) {
  if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  return s;
}

// Header names are tokens; values hold no line breaks or NUL bytes.
bool validHeaderName(std::string_view name) {
  if (name.empty()) return false;
  for (char ch : name) {
    unsigned char b = static_cast<unsigned char>(ch);
    if (std::isalnum(b)) continue;
    // The explicit ch == 0 test is needed because strchr with 0 finds the string's terminator and
    // would accept NUL.
    if (!std::strchr("!#$%&'*+-.^_`|~", ch) || ch == 0) return false;
  }
  return true;
}

bool validHeaderValue(std::string_view value) {
  for (char ch : value)
    if (ch == '\r' || ch == '\n' || ch == 0) return false;
  return true;
}

// Only these statuses are followed; any other status is returned as the answer.
bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

class CurlTransport : public Transport {
 public:
  explicit CurlTransport(int timeoutSeconds) : timeout_(timeoutSeconds) {}
  // api_ is null when open never ran, and each handle is freed only if it was made.
  ~CurlTransport() override {
    if (api_) {
      if (easy_) api_->easy_cleanup(easy_);
      if (multi_) api_->multi_cleanup(multi_);
    }
  }

  Result<Response> send(const Context& ctx, const Request& req) override;

 private:
  // One leg of a redirect chain; send changes its method, URL, headers and body between legs.
  struct Hop {
    std::string method;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    Body* body;
    int64_t length;
  };

  Status open(const std::string& prefix);
  Status perform(const Context& ctx, const Hop& hop, std::chrono::steady_clock::time_point deadline,
                 Exchange& x, long* status, std::string* location, Status* bodyError);
  Error failure(const Hop& hop, CURLcode code, const char* errbuf) const;

  int timeout_;
  const CurlAPI* api_ = nullptr;
  // A single easy handle, reset and reused for every request, so connections can be kept between
  // requests. multi_ drives it in small steps so cancellation can be checked.
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
};

Error fail(const std::string& method, const std::string& url, const std::string& why,
           ErrorKind kind = ErrorKind::Other) {
  return Error(method + " " + quote(displayURL(url)) + ": " + why, kind);
}

Status CurlTransport::open(const std::string& prefix) {
  // Once the easy handle exists, later calls return at once.
  if (easy_) return std::nullopt;
  std::string why;
  api_ = loadCurl(&why);
  if (!api_) return makeError(prefix + why);
  multi_ = api_->multi_init();
  easy_ = api_->easy_init();
  if (!multi_ || !easy_) return makeError(prefix + "cannot initialise the HTTP library");
  return std::nullopt;
}

Result<Response> CurlTransport::send(const Context& ctx, const Request& req) {
  // This check comes before anything is loaded, so a request on a cancelled context never loads
  // libcurl.
  if (ctx.cancelled()) return fail(req.method, req.url, "request interrupted", ErrorKind::Interrupted);
  // Headers are checked before the library is loaded, so an invalid header fails the same way
  // whether or not libcurl is present.
  for (const auto& [name, value] : req.headers) {
    if (!validHeaderName(name)) return fail(req.method, req.url, "invalid header field name " + quote(name));
    if (!validHeaderValue(value)) return fail(req.method, req.url, "invalid header field value for " + quote(name));
  }
  if (Status err = open(req.method + " " + quote(displayURL(req.url)) + ": ")) return *err;

  // One deadline covers the whole redirect chain; perform gives each leg only the time that is
  // left.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_);
  // Without a body, the length is 0 whatever req.length says.
  Hop hop{req.method, req.url, req.headers, req.body, req.body ? req.length : 0};
  const std::string origin = originKey(req.url);
  for (int redirects = 0;; ++redirects) {
    Exchange x;
    x.body = hop.body;
    x.length = hop.length;
    x.maxAnswer = req.maxAnswer;
    x.skipSuccessBody = req.skipSuccessBody;
    long status = 0;
    std::string location;
    Status bodyError;
    if (Status err = perform(ctx, hop, deadline, x, &status, &location, &bodyError)) return *err;
    // A redirect without a Location is returned as an ordinary answer.
    if (!isRedirect(status) || location.empty()) {
      return Response{static_cast<int>(status), std::move(x.answer), std::move(bodyError)};
    }
    // redirects counts the hops already followed, so an eleventh redirect answer fails here.
    if (redirects == 10) return fail(hop.method, hop.url, "stopped after 10 redirects");

    // As browsers do: 303 turns everything but GET and HEAD into a GET,
    // 301 and 302 turn a POST into a GET; the others keep method and body.
    bool toGet = (status == 303 && hop.method != "GET" && hop.method != "HEAD") ||
                 ((status == 301 || status == 302) && hop.method == "POST");
    // The body is dropped together with the headers that describe it.
    if (toGet) {
      hop.method = "GET";
      hop.body = nullptr;
      hop.length = 0;
      std::erase_if(hop.headers, [](const auto& h) {
        return equalFold(h.first, "Content-Type") || equalFold(h.first, "Content-Encoding") ||
               equalFold(h.first, "Content-Language") || equalFold(h.first, "Content-Location");
      });
    } else if (hop.body) {
      // The body is rewound so the next leg sends it from its first byte; a fresh Exchange resets
      // the count of bytes sent.
      if (Status err = hop.body->rewind()) return fail(hop.method, hop.url, err->message);
    }
    // The key stays with the origin it was meant for, also on the way back.
    if (originKey(location) != origin)
      std::erase_if(hop.headers, [](const auto& h) { return equalFold(h.first, "Authorization"); });
    // Location comes from CURLINFO_REDIRECT_URL, which libcurl gives as an absolute URL.
    hop.url = location;
  }
}

Status CurlTransport::perform(const Context& ctx, const Hop& hop,
                              std::chrono::steady_clock::time_point deadline, Exchange& x, long* status,
                              std::string* location, Status* bodyError) {
  const CurlAPI& c = *api_;
  // Checked on every leg, not only on the first.
  if (ctx.cancelled()) return fail(hop.method, hop.url, "request interrupted", ErrorKind::Interrupted);
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return fail(hop.method, hop.url, "timed out after " + std::to_string(timeout_) + " seconds");

  // An empty body must stay empty: the read callback is never asked for it.
  if (hop.body && hop.length == 0) {
    char extra;
    // One probe read: any byte means the body holds more than the declared length of 0.
    Result<size_t> n = hop.body->read(&extra, 1);
    if (!n) return fail(hop.method, hop.url, n.error().message);
    if (*n > 0) return fail(hop.method, hop.url, lengthMismatch(0, true)->message);
  }

  // The buffer must outlive the transfer; easy_reset on the next call drops libcurl's pointer to
  // it.
  char errbuf[CURL_ERROR_SIZE] = {0};
  // The reset clears every option from the previous leg while the handle keeps its open
  // connections.
  c.easy_reset(easy_);
  c.setopt(easy_, CURLOPT_URL, hop.url.c_str());
  c.setopt(easy_, CURLOPT_ERRORBUFFER, errbuf);
  // Timeouts then work without signals, which matters in programs with threads.
  c.setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  // Only http and https, also for upload URLs: a file:// URL must not
  // become a write to a local file.
  if (c.setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // When the string option is refused, the older bitmask option is used instead.
    c.setopt(easy_, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#pragma GCC diagnostic pop
  }
  // send follows redirects itself, so it can change the method and drop Authorization.
  c.setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
  // The time left for this leg, e.g. with a 300-second limit and 120 seconds spent on earlier
  // legs, 180000.
  c.setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
  // Trust the system's store and, as other tools do, the file or folder
  // named by these variables.
  if (const char* f = std::getenv("SSL_CERT_FILE"); f && *f) c.setopt(easy_, CURLOPT_CAINFO, f);
  if (const char* d = std::getenv("SSL_CERT_DIR"); d && *d) c.setopt(easy_, CURLOPT_CAPATH, d);

  curl_slist* headers = nullptr;
  for (const auto& [name, value] : hop.headers) {
    if (equalFold(name, "Host") || equalFold(name, "Transfer-Encoding") || equalFold(name, "Trailer")) continue;
    // "Name;" is libcurl's form for sending a header with an empty value; "Name:" would instead
    // remove the header.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    headers = c.slist_append(headers, line.c_str());
  }
  // An empty Expect stops libcurl from adding Expect: 100-continue to uploads.
  headers = c.slist_append(headers, "Expect:");
  c.setopt(easy_, CURLOPT_HTTPHEADER, headers);

  // POST, PUT and PATCH without a body still go through the upload path with a size of 0, which
  // sends Content-Length 0.
  bool upload = hop.body || hop.method == "POST" || hop.method == "PUT" || hop.method == "PATCH";
  if (upload) {
    c.setopt(easy_, CURLOPT_UPLOAD, 1L);
    c.setopt(easy_, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(hop.length));
    c.setopt(easy_, CURLOPT_READFUNCTION, readBody);
    c.setopt(easy_, CURLOPT_READDATA, &x);
    c.setopt(easy_, CURLOPT_SEEKFUNCTION, seekBody);
    c.setopt(easy_, CURLOPT_SEEKDATA, &x);
    // CUSTOMREQUEST replaces the PUT verb that UPLOAD implies.
    if (hop.method != "PUT") c.setopt(easy_, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
  } else if (hop.method == "HEAD") {
    // NOBODY sends HEAD and does not wait for a body.
    c.setopt(easy_, CURLOPT_NOBODY, 1L);
  } else if (hop.method != "GET") {
    c.setopt(easy_, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
  }
  c.setopt(easy_, CURLOPT_WRITEFUNCTION, writeAnswer);
  c.setopt(easy_, CURLOPT_WRITEDATA, &x);
  c.setopt(easy_, CURLOPT_HEADERFUNCTION, onHeader);
  c.setopt(easy_, CURLOPT_HEADERDATA, &x);
  // A proxy's answer to CONNECT is not the answer.
  c.setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

  CURLcode result = CURLE_OK;
  bool interrupted = false;
  // Driving the handle through the multi interface lets the loop check the context between steps
  // instead of blocking until the transfer ends.
  CURLMcode mc = c.multi_add(multi_, easy_);
  if (mc == CURLM_OK) {
    for (;;) {
      int running = 0;
      mc = c.multi_perform(multi_, &running);
      if (mc != CURLM_OK) break;
      int queued = 0;
      bool done = false;
      // All queued messages are drained; only the done message for this handle counts.
      while (CURLMsg* m = c.multi_info_read(multi_, &queued)) {
        if (m->msg == CURLMSG_DONE && m->easy_handle == easy_) {
          result = m->data.result;
          done = true;
        }
      }
      if (done) break;
      if (ctx.cancelled()) {
        interrupted = true;
        break;
      }
      // A short wait, so that an interrupt is noticed quickly.
      mc = c.multi_poll(multi_, nullptr, 0, 50, nullptr);
      if (mc != CURLM_OK) break;
    }
    // The handle is removed whatever happened, so the next request can add it again.
    c.multi_remove(multi_, easy_);
  }
  // The option is cleared before the list is freed, so the handle never points at freed memory.
  c.setopt(easy_, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  c.slist_free_all(headers);

  if (mc != CURLM_OK) return fail(hop.method, hop.url, c.multi_strerror(mc));
  // A body error comes before libcurl's result, since an aborted read makes libcurl report only a
  // generic abort.
  if (x.bodyErr) return fail(hop.method, hop.url, x.bodyErr->message);
  // A write error caused by the answer's own callbacks stopping is not a failure.
  bool stopped = result == CURLE_WRITE_ERROR && (x.cut || x.skipped);
  if (interrupted || (result != CURLE_OK && !stopped)) {
    Error err = interrupted ? fail(hop.method, hop.url, "request interrupted", ErrorKind::Interrupted)
                            : failure(hop, result, errbuf);
    // Before the final headers arrive, the whole request fails. After them, send returns the
    // status and the partial body with the error in bodyError.
    if (!x.headersDone) return err;
    // The answer came; only its body broke off.
    *bodyError = err;
  }

  // The status is that of the final answer, not of any interim 1xx answer.
  c.getinfo(easy_, CURLINFO_RESPONSE_CODE, status);
  char* redirect = nullptr;
  if (isRedirect(*status) && c.getinfo(easy_, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect)
    *location = redirect;
  return std::nullopt;
}

Error CurlTransport::failure(const Hop& hop, CURLcode code, const char* errbuf) const {
  // The error buffer is preferred over the generic text for the code, because it is usually more
  // specific.
  std::string detail = errbuf[0] ? errbuf : api_->easy_strerror(code);
  std::string why;
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      why = "no such host";
      break;
    case CURLE_COULDNT_CONNECT: {
      long osErr = 0;
      api_->getinfo(easy_, CURLINFO_OS_ERRNO, &osErr);
      // Uses the OS error text when there is one, e.g. "connection refused", as in the transport's
      // error examples.
      why = osErr ? lowerFirst(std::strerror(static_cast<int>(osErr))) : "cannot connect: " + detail;
      break;
    }
    case CURLE_OPERATION_TIMEDOUT:
      why = "timed out after " + std::to_string(timeout_) + " seconds";
      break;
    case CURLE_GOT_NOTHING:
      why = "the server closed the connection without answering";
      break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
      why = "TLS: " + detail;
      break;
    default:
      why = lowerFirst(detail);
  }
  // Library texts may quote the URL; its query can hold a signature.
  Result<URL> u = parseURL(hop.url);
  if (u && !u->rawQuery.empty()) {
    // Every occurrence of the raw query in the text is replaced with "...".
    for (size_t p; (p = why.find(u->rawQuery)) != std::string::npos;) why.replace(p, u->rawQuery.size(), "...");
  }
  return fail(hop.method, hop.url, why);
}

}  // namespace

// Nothing is loaded here; libcurl is loaded on the first send.
std::unique_ptr<Transport> newTransport(int timeoutSeconds) {
  return std::make_unique<CurlTransport>(timeoutSeconds);
}

}  // namespace vesk::client
