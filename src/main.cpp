// The process entry: builds the environment, arranges that an interrupt
// cancels the shared context instead of ending the process, and runs the
// command.

#include <cstdlib>

#include "base/path.h"
#include "cli/commands.h"
#include "cli/platform.h"

namespace {

int run(int argc, char** argv) {
  vesk::Context ctx = vesk::Context::cancellable();
  vesk::cli::InterruptWatch watch(ctx);

  vesk::Result<std::string> dir = vesk::cli::userConfigDir();
  vesk::cli::Env env;
  env.Stdin = vesk::cli::processStdin();
  env.Stdout = vesk::cli::processStdout();
  env.Stderr = vesk::cli::processStderr();
  env.Getenv = [](const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return std::string(v ? v : "");
  };
  env.ConfigDir = vesk::joinPath(dir ? *dir : ".", "vesk");

  vesk::cli::Args args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return vesk::cli::Run(ctx, args, env);
}

}  // namespace

int main(int argc, char** argv) {
  int status = run(argc, argv);  // the interrupt watch ends with run
  std::exit(status);
}
