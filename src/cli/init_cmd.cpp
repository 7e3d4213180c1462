/*
 * Creates a new config file from the init flags. The app id is required, the API defaults to
 * kDefaultAPI, and the ios and android entries are derived from the app id. The file is created
 * exclusively with mode 0600, and its path is reported on standard output.
 */
#include "base/build_info.h"
#include "base/file.h"
#include "cli/commands.h"
#include "cli/config.h"
#include "cli/flags.h"

namespace vesk::cli {

Status initCmd(const Context&, const Args& args, const Env& env) {
  FlagSet fs = newFlags("init", env);
  std::string* app = fs.String("app", "", "app id (required)");
  std::string* api = fs.String("api", kDefaultAPI, "Vesk API base URL");
  std::string* file = fs.String("file", "vesk.yaml", "config file to write");
  if (Status err = fs.parse(args)) return err;
  if (app->empty()) return Error("--app is required");
  // Checked early so that an existing file gives a plain message before anything is built.
  if (pathExists(*file)) return Error(*file + " already exists");

  Config cfg;
  cfg.API = *api;
  cfg.App = *app;
  cfg.Platforms["ios"] = PlatformConfig{*app + "-ios-rt-1", "ota/ios", ""};
  cfg.Platforms["android"] = PlatformConfig{*app + "-android-rt-1", "ota/android", ""};

  // Created exclusively: a file that appears after the check above is
  // never overwritten.
  if (Status err = createFileExclusive(*file, encodeConfig(cfg), 0600)) {
    if (err->is(ErrorKind::Exists)) return Error(*file + " already exists");
    return err;
  }
  return env.Stdout->write("wrote " + *file + "\n");
}

}  // namespace vesk::cli
