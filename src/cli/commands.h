#pragma once
// The command operations and the dispatcher.

#include <vector>

#include "base/asset.h"
#include "cli/env.h"

namespace vesk::cli {

// Run dispatches on the first argument and gives the exit status.
int Run(const Context& ctx, const Args& args, const Env& env);

extern const char* const kBanner;

Status initCmd(const Context& ctx, const Args& args, const Env& env);
Status validateCmd(const Context& ctx, const Args& args, const Env& env);
Status login(const Context& ctx, const Args& args, const Env& env);
Status publishCmd(const Context& ctx, const Args& args, const Env& env);
Status promoteCmd(const Context& ctx, const Args& args, const Env& env);
Status rolloutCmd(const Context& ctx, const Args& args, const Env& env);
Status rollbackCmd(const Context& ctx, const Args& args, const Env& env);
Status revertCmd(const Context& ctx, const Args& args, const Env& env);

// checkDefinitions prints the findings of one platform's definitions and
// fails when any of them is an error.
Status checkDefinitions(const std::string& platform, const std::vector<Asset>& assets, const Env& env);

}  // namespace vesk::cli
