// vesk validate: the apps' checks on every platform's definitions, offline.

#include <string>
#include <unordered_map>
#include <vector>

#include "base/file.h"
#include "base/path.h"
#include "cli/assets.h"
#include "cli/commands.h"
#include "cli/config.h"
#include "cli/flags.h"
#include "sdui/release.h"

namespace vesk::cli {

// Collects asset names and a name-to-path map, and counts definitions. It then hands the names and
// a reader to sdui::ValidateRelease and writes every problem to stderr with the platform prefix.
// It fails if any problem is an error, and otherwise prints the count when it is above zero. An
// empty asset list prints nothing and passes.
Status checkDefinitions(const std::string& platform, const std::vector<Asset>& assets, const Env& env) {
  std::vector<std::string> names;
  std::unordered_map<std::string, std::string> paths;
  int definitions = 0;
  names.reserve(assets.size());
  for (const Asset& a : assets) {
    names.push_back(a.Name);
    // emplace keeps the first path when a name repeats.
    paths.emplace(a.Name, a.path);
    if (sdui::IsDefinition(a.Name)) ++definitions;
  }
  // The reader reaches only files in this asset list. An unknown name gives NotFound, and a failed
  // read becomes a reported problem rather than an abort.
  auto read = [&paths](const std::string& name) -> Result<std::string> {
    auto it = paths.find(name);
    if (it == paths.end()) return Error(name + " is not in this release", ErrorKind::NotFound);
    return readFile(it->second);
  };
  std::vector<sdui::Problem> problems = sdui::ValidateRelease(names, read);
  // Problems are written before the verdict, so warnings appear even when the platform passes.
  for (const sdui::Problem& p : problems) env.Stderr->write(platform + ": " + p.String() + "\n");
  if (sdui::HasErrors(problems)) {
    return Error(platform + ": server-driven UI definitions have errors; apps would drop them");
  }
  if (definitions > 0) {
    env.Stdout->write(platform + ": " + std::to_string(definitions) + " server-driven UI definitions OK\n");
  }
  return std::nullopt;
}

Status validateCmd(const Context&, const Args& args, const Env& env) {
  FlagSet fs = newFlags("validate", env);
  std::string* file = fs.String("file", "vesk.yaml", "config file");
  std::string* platform = fs.String("platform", "", "ios or android (default: every platform in the config)");
  if (Status err = fs.parse(args)) return err;

  auto cfg = loadConfig(*file);
  if (!cfg) return cfg.error();

  // The map keeps its names in byte order, so android comes before ios.
  std::vector<std::string> selected;
  for (const auto& [name, _] : cfg->Platforms) {
    // The match is exact and case-sensitive, so "IOS" selects nothing.
    if (platform->empty() || name == *platform) selected.push_back(name);
  }
  // Also reached when the config lists no platforms at all.
  if (selected.empty()) return Error("--platform must be one of the platforms in " + *file);

  bool failed = false;
  for (const std::string& name : selected) {
    const PlatformConfig& pc = cfg->Platforms.at(name);
    std::vector<Asset> assets;
    // A platform with no assets entry gets an empty list, so it passes silently.
    if (!pc.Assets.empty()) {
      // The folder is resolved beside the config file, not the working folder: conf/vesk.yaml with
      // ota/ios gives conf/ota/ios.
      std::string dir = joinPath(dirName(*file), pc.Assets);
      auto scanned = scanAssets(dir);
      // A missing folder only skips this platform, while any other scan error fails it. Both cases
      // continue with the next platform.
      if (!scanned && scanned.error().is(ErrorKind::NotFound)) {
        env.Stderr->write(name + ": skipped, no assets folder at " + dir + "\n");
        continue;
      }
      if (!scanned) {
        env.Stderr->write(name + ": " + scanned.error().message + "\n");
        failed = true;
        continue;
      }
      assets = std::move(*scanned);
    }
    if (Status err = checkDefinitions(name, assets, env)) {
      env.Stderr->write(err->message + "\n");
      failed = true;
    }
  }
  // One summary error is returned after every selected platform has run and reported.
  if (failed) return Error("validation failed");
  return std::nullopt;
}

}  // namespace vesk::cli
