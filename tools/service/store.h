#pragma once
// The release records of the service, kept in SQLite.
//
// Every release belongs to one channel of one platform of one app and has a
// sequence number that grows by one per channel. A channel's current release
// is its newest one that has not been rolled back. Promoting copies a release
// to a channel as a new release with its own id; reverting records a release
// of kind "embedded" that carries no content at all.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/error.h"

struct sqlite3;

namespace vesk::service {

enum class ReleaseKind { Content, Embedded };

struct Release {
  std::string id;
  std::string app, platform, channel;
  int64_t seq = 0;
  ReleaseKind kind = ReleaseKind::Content;
  std::string runtime;
  int rollout = 100;
  std::optional<std::string> assets;  // JSON list as sent; none for null
  std::optional<std::string> config;  // JSON object as sent; none for null
  std::string promotedFrom;           // id of the source of a promotion
  bool rolledBack = false;
};

// Failure is a request the store turns down, with the HTTP status that says
// why: 404 for an unknown release or an empty channel, 409 when there is
// nothing to roll back to, 500 when the database fails.
struct Failure {
  int status = 500;
  std::string message;
};

template <typename T>
using Outcome = std::variant<T, Failure>;

class Store {
 public:
  static Result<std::unique_ptr<Store>> open(const std::string& path);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // publish records r (its id, seq and rolledBack are assigned here) as the
  // current release of its channel.
  Outcome<Release> publish(Release r);
  // promote copies release `id` of the app to `channel` of the same platform
  // as a new current release at the given rollout.
  Outcome<Release> promote(const std::string& app, const std::string& id,
                           const std::string& channel, int rollout);
  // setRollout changes the rollout of the channel's current release.
  Outcome<Release> setRollout(const std::string& app,
                              const std::string& platform,
                              const std::string& channel, int rollout);
  // rollback retires the current release and makes the one before it current
  // for all devices.
  Outcome<Release> rollback(const std::string& app, const std::string& platform,
                            const std::string& channel);
  // revert records an embedded-only release and makes it current.
  Outcome<Release> revert(const std::string& app, const std::string& platform,
                          const std::string& channel);

  Outcome<Release> release(const std::string& app, const std::string& id);
  // history lists the channel's releases by sequence number, oldest first.
  Outcome<std::vector<Release>> history(const std::string& app,
                                        const std::string& platform,
                                        const std::string& channel);

 private:
  explicit Store(sqlite3* db) : db_(db) {}
  Outcome<Release> insert(Release r);
  Outcome<std::optional<Release>> current(const std::string& app,
                                          const std::string& platform,
                                          const std::string& channel);
  template <typename F>
  auto inTransaction(F&& f) -> decltype(f());

  std::mutex mu_;
  sqlite3* db_;
};

}  // namespace vesk::service
