#pragma once
// What differs by platform for the entry: the process's streams, the
// user's configuration folder and the interrupt.

#include "base/context.h"
#include "base/error.h"
#include "cli/env.h"

namespace vesk::cli {

Reader* processStdin();
Writer* processStdout();
Writer* processStderr();

// The user's configuration folder, or an error when it can't be determined.
Result<std::string> userConfigDir();

// While an InterruptWatch lives, an interrupt does not end the process: the
// first one cancels the context, later ones are absorbed. Its end restores
// the default behaviour.
class InterruptWatch {
 public:
  explicit InterruptWatch(const Context& ctx);
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;
};

}  // namespace vesk::cli
