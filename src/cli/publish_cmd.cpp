/*
 * Runs the publish command: it parses the flags, loads the configuration and API client, picks the
 * named platform, scans and checks its assets, asks the service which blobs it lacks, uploads
 * those, then posts the release. Each step returns at its first error, so nothing later is
 * requested. readRuntimeConfig turns the platform's optional config file into a JSON object that
 * travels in the release body.
 */
#include <map>

#include "base/file.h"
#include "base/path.h"
#include "cli/assets.h"
#include "cli/commands.h"
#include "cli/flags.h"
#include "cli/keys.h"
#include "client/client.h"

namespace vesk::cli {

namespace {

// The platform's runtime configuration object, if its config setting names
// one.
Result<std::optional<client::RawObject>> readRuntimeConfig(const std::string& dir, const PlatformConfig& p) {
  // With no config setting the result is an empty optional, which the release body carries as
  // null.
  if (p.Config.empty()) return std::optional<client::RawObject>();
  Result<std::string> text = readFile(joinPath(dir, p.Config));
  if (!text) return text.error();
  auto obj = client::decodeRawObject(*text);
  // An empty file or a value that isn't an object fails here, named by the setting as written,
  // e.g. cfg/../ios.json.
  if (!obj) return wrap(p.Config + " must be a JSON object: ", obj.error());
  return *obj;
}

}  // namespace

Status publishCmd(const Context& ctx, const Args& args, const Env& env) {
  FlagSet fs = newFlags("publish", env);
  CommonFlags common = commonFlags(fs);
  int64_t* rollout = fs.Int("rollout", 100, "percent of devices (0-100)");
  if (Status err = fs.parse(args)) return err;

  Result<Setup> s = setup(*common.file, env);
  if (!s) return s.error();
  const Config& cfg = s->config;
  const client::Client& api = s->client;

  auto platform = cfg.Platforms.find(*common.platform);
  // Setup runs first, so a missing file or key is reported before this; the platform name must
  // match exactly, so IOS is not ios.
  if (platform == cfg.Platforms.end() || common.channel->empty()) {
    return Error("--platform must be one of the platforms in " + *common.file + " and --channel is required");
  }
  const PlatformConfig& pc = platform->second;
  std::string dir = dirName(*common.file);

  std::optional<std::vector<Asset>> assets;
  if (!pc.Assets.empty()) {
    Result<std::vector<Asset>> scanned = scanAssets(joinPath(dir, pc.Assets));
    if (!scanned) return scanned.error();
    // An empty scan leaves assets unset, so the body sends a null asset list rather than an empty
    // one.
    if (!scanned->empty()) assets = std::move(*scanned);
  }
  // Gives list something to refer to when assets is unset, so the checks and the plan see an empty
  // vector.
  static const std::vector<Asset> kNone;
  const std::vector<Asset>& list = assets ? *assets : kNone;

  if (Status err = checkDefinitions(*common.platform, list, env)) return err;

  auto config = readRuntimeConfig(dir, pc);
  if (!config) return config.error();

  auto plan = api.PlanBlobs(ctx, cfg.App, list);
  if (!plan) return plan.error();

  // Where several assets share content, the last one in name order serves.
  std::map<std::string, const Asset*> byDigest;
  for (const Asset& a : list) byDigest[a.SHA256] = &a;
  // Uploads follow the plan's order, repeats included; a digest not among the local assets,
  // compared case-sensitively, stops before any later upload.
  for (const client::Upload& up : *plan) {
    auto it = byDigest.find(up.SHA256);
    if (it == byDigest.end()) return Error("server asked for unknown blob " + up.SHA256);
    const Asset& a = *it->second;
    env.Stderr->write("uploading " + a.Name + " (" + std::to_string(a.Size) + " bytes)\n");
    if (Status err = api.PutBlob(ctx, up.SHA256, up.URL, up.Headers, a.Size, a.path)) return err;
  }

  client::PublishBody body;
  body.assets = assets;
  body.channel = *common.channel;
  body.config = std::move(*config);
  body.platform = *common.platform;
  // The flag goes out as parsed, so values such as 150 or -5 reach the service unchanged.
  body.rollout = *rollout;
  body.runtime = pc.Runtime;
  auto rel = api.Publish(ctx, cfg.App, body);
  if (!rel) return rel.error();

  // The summary counts every local asset and every plan entry, so a blob the plan lists twice
  // counts twice as uploaded.
  return env.Stdout->write("published " + rel->ReleaseID + " (seq " + std::to_string(rel->Seq) + ") to " +
                           *common.platform + "/" + *common.channel + " at " + std::to_string(*rollout) +
                           "% \xE2\x80\x94 " + std::to_string(list.size()) + " assets, " +
                           std::to_string(plan->size()) + " uploaded\n");
}

}  // namespace vesk::cli
