#pragma once
// The shared cancellation context. The entry cancels it on the first
// interrupt; requests to the release service watch it and give up.
// Local work (reading files, hashing, validating) does not look at it.

#include <atomic>
#include <memory>

namespace vesk {

class Context {
 public:
  // A context that is never cancelled.
  Context() = default;

  bool cancelled() const { return flag_ && flag_->load(std::memory_order_relaxed); }

  // A fresh context that can be cancelled with cancel().
  static Context cancellable();
  // Cancels the context and every copy of it. Safe to call from a signal
  // handler once the context exists (it only stores to a lock-free atomic).
  void cancel() const {
    if (flag_) flag_->store(true, std::memory_order_relaxed);
  }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};

inline Context Context::cancellable() {
  Context c;
  c.flag_ = std::make_shared<std::atomic<bool>>(false);
  return c;
}

}  // namespace vesk
