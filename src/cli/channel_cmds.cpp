// The commands that steer what the devices on a channel receive.

#include "cli/commands.h"
#include "cli/flags.h"
#include "cli/keys.h"
#include "client/client.h"

namespace vesk::cli {

// The release id is taken out by splitPositional and only the rest is parsed as flags; the tests
// show that parsing stops at the first non-flag argument, so flags after it are not read.
Status promoteCmd(const Context& ctx, const Args& args, const Env& env) {
  auto [release, rest] = splitPositional(args);
  FlagSet fs = newFlags("promote", env);
  std::string* file = fs.String("file", "vesk.yaml", "config file");
  std::string* channel = fs.String("channel", "", "target channel");
  int64_t* rollout = fs.Int("rollout", 100, "percent of devices (0-100)");
  if (Status err = fs.parse(rest)) return err;
  // These checks run before setup, so a usage error needs no config file or key; the rollout value
  // is sent as given, with no range check.
  if (release.empty() || channel->empty()) return Error("usage: vesk promote RELEASE_ID --channel C [--rollout N]");

  Result<Setup> s = setup(*file, env);
  if (!s) return s.error();
  // The answer carries the release now on the channel, whose id can differ from the promoted one,
  // and its sequence number; both are only printed.
  auto r = s->client.Promote(ctx, s->config.App, release, *channel, *rollout);
  if (!r) return r.error();
  return env.Stdout->write("promoted " + release + " to " + *channel + " as " + r->ReleaseID + " (seq " +
                           std::to_string(r->Seq) + ") at " + std::to_string(*rollout) + "%\n");
}

Status rolloutCmd(const Context& ctx, const Args& args, const Env& env) {
  FlagSet fs = newFlags("rollout", env);
  CommonFlags c = commonFlags(fs);
  // The default -1 is outside 0-100, so leaving out --pct fails the check below.
  int64_t* pct = fs.Int("pct", -1, "percent of devices (0-100)");
  if (Status err = fs.parse(args)) return err;
  if (*pct < 0 || *pct > 100) return Error("--pct must be 0-100");

  Result<Setup> s = setup(*c.file, env);
  if (!s) return s.error();
  // Rollout gives only a status, so the answer body is never read.
  if (Status err = s->client.Rollout(ctx, s->config.App, *c.platform, *c.channel, *pct)) return err;
  return env.Stdout->write(*c.platform + "/" + *c.channel + " now at " + std::to_string(*pct) + "%\n");
}

Status rollbackCmd(const Context& ctx, const Args& args, const Env& env) {
  FlagSet fs = newFlags("rollback", env);
  CommonFlags c = commonFlags(fs);
  if (Status err = fs.parse(args)) return err;

  Result<Setup> s = setup(*c.file, env);
  if (!s) return s.error();
  // Rollback needs no flags; an empty platform and channel are sent as they are.
  auto r = s->client.Rollback(ctx, s->config.App, *c.platform, *c.channel);
  if (!r) return r.error();
  return env.Stdout->write("rolled back " + *c.platform + "/" + *c.channel + ": now " + r->ReleaseID + " (seq " +
                           std::to_string(r->Seq) + ") for all devices\n");
}

Status revertCmd(const Context& ctx, const Args& args, const Env& env) {
  FlagSet fs = newFlags("revert", env);
  CommonFlags c = commonFlags(fs);
  bool* yes = fs.Bool("yes", false, "confirm: every device on this channel drops all OTA content");
  if (Status err = fs.parse(args)) return err;
  // Only a true value passes, and the check runs before setup, so an unconfirmed revert sends
  // nothing.
  if (!*yes) return Error("revert removes all OTA content from every device on the channel; re-run with --yes");

  Result<Setup> s = setup(*c.file, env);
  if (!s) return s.error();
  auto r = s->client.Revert(ctx, s->config.App, *c.platform, *c.channel);
  if (!r) return r.error();
  return env.Stdout->write("reverted " + *c.platform + "/" + *c.channel + " to embedded (" + r->ReleaseID +
                           ", seq " + std::to_string(r->Seq) + "); 'vesk rollback' undoes this\n");
}

}  // namespace vesk::cli
