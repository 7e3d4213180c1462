#pragma once
// The project configuration file, vesk.yaml.

#include <map>
#include <string>

#include "base/error.h"

namespace vesk::cli {

struct PlatformConfig {
  std::string Runtime;
  std::string Assets;
  std::string Config;
};

struct Config {
  std::string API;
  std::string App;
  std::map<std::string, PlatformConfig> Platforms;  // sorted by name
};

// loadConfig reads and checks the configuration at path.
Result<Config> loadConfig(const std::string& path);

// encodeConfig writes the configuration as vesk.yaml text.
std::string encodeConfig(const Config& cfg);

}  // namespace vesk::cli
