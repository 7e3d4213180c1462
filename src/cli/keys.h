#pragma once
// API keys: which key may go to which service, the saved credentials, and
// the common start of every command that calls the service.

#include <string>
#include <string_view>

#include "cli/config.h"
#include "cli/env.h"
#include "client/client.h"

namespace vesk::cli {

// originOf gives scheme "://" host[:port] of a URL, lower-cased, or
// "invalid api url %q".
Result<std::string> originOf(const std::string& raw);

// apiKey gives the key that may be sent to origin: VESK_API_KEY when set
// (only to the default API or the origin of VESK_API_URL), otherwise the
// saved key when it was saved for exactly that origin.
Result<std::string> apiKey(const Env& env, const std::string& origin);

struct Setup {
  Config config;
  client::Client client;
};

// setup loads the configuration at path, resolves the key for the origin
// of its api and makes the client for that api.
Result<Setup> setup(const std::string& path, const Env& env);

// The saved key and the origin it belongs to.
struct credentials {
  std::string API;
  std::string Key;
};

std::string credentialsPath(const Env& env);
std::string encodeCredentials(const credentials& c);
Result<credentials> decodeCredentials(std::string_view text);

}  // namespace vesk::cli
