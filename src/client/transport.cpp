/*
 * Reads a string request body in pieces, and shortens URLs for error texts.
 */
#include "client/transport.h"

#include <algorithm>
#include <cstring>

#include "base/url.h"

namespace vesk::client {

Result<size_t> StringBody::read(char* buf, size_t n) {
  size_t k = std::min(n, data_.size() - pos_);
  std::memcpy(buf, data_.data() + pos_, k);
  pos_ += k;
  return k;
}

std::string displayURL(const std::string& url) {
  Result<URL> u = parseURL(url);
  if (u && u->hasAuthority) return u->scheme + "://" + u->host + u->path;
  std::string s = url.substr(0, url.find_first_of("?#"));
  if (u) return s;
  // Unparsable: still keep user information out.
  size_t start = s.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  size_t at = s.rfind('@', s.find('/', start));
  if (at != std::string::npos && at >= start) s.erase(start, at + 1 - start);
  return s;
}

}  // namespace vesk::client
