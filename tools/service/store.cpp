/*
 * Keeps releases in one SQLite table in which each app, platform and channel forms a sequence of
 * rows numbered by seq, and the current release of a channel is its highest seq not marked rolled
 * back. Every write runs inside inTransaction, which holds mu_ and an immediate SQLite
 * transaction, and adds rows through insert, which picks the next seq and a fresh id. Stmt wraps
 * one prepared statement, and readRelease turns a row back into a Release by column position.
 * Errors come back as Failure with an HTTP status: 404 for nothing found, 409 for nothing to roll
 * back to, 500 for the database.
 */
#include "store.h"

#include <sqlite3.h>

#include "crypto.h"

namespace vesk::service {

namespace {

// seq is unique within one app, platform and channel, so two inserts that pick the same number
// cannot both land; created_at is filled by SQLite and never read back.
const char kSchema[] = R"sql(
CREATE TABLE IF NOT EXISTS releases (
  id            TEXT PRIMARY KEY,
  app           TEXT NOT NULL,
  platform      TEXT NOT NULL,
  channel       TEXT NOT NULL,
  seq           INTEGER NOT NULL,
  kind          TEXT NOT NULL,
  runtime       TEXT NOT NULL,
  rollout       INTEGER NOT NULL,
  assets        TEXT,
  config        TEXT,
  promoted_from TEXT NOT NULL,
  rolled_back   INTEGER NOT NULL,
  created_at    TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
  UNIQUE (app, platform, channel, seq)
);
)sql";

// The order here must match the placeholders ?1 to ?12 of kInsert and the column indices 0 to 11
// in readRelease.
#define RELEASE_COLUMNS                                                   \
  "id, app, platform, channel, seq, kind, runtime, rollout, assets, config, " \
  "promoted_from, rolled_back"

const char kSelectById[] =
    "SELECT " RELEASE_COLUMNS " FROM releases WHERE app = ?1 AND id = ?2";
// Rolled-back rows are skipped: with seqs 1, 2 and 3 where 3 is rolled back, the current release
// is 2.
const char kSelectCurrent[] =
    "SELECT " RELEASE_COLUMNS " FROM releases"
    " WHERE app = ?1 AND platform = ?2 AND channel = ?3 AND rolled_back = 0"
    " ORDER BY seq DESC LIMIT 1";
const char kSelectPrevious[] =
    "SELECT " RELEASE_COLUMNS " FROM releases"
    " WHERE app = ?1 AND platform = ?2 AND channel = ?3 AND rolled_back = 0"
    " AND seq < ?4 ORDER BY seq DESC LIMIT 1";
const char kSelectHistory[] =
    "SELECT " RELEASE_COLUMNS " FROM releases"
    " WHERE app = ?1 AND platform = ?2 AND channel = ?3 ORDER BY seq";
// COALESCE gives 1 for an empty channel; rolled-back rows still count, so after seqs 1 to 3 the
// next is 4 even if 3 was rolled back.
const char kNextSeq[] =
    "SELECT COALESCE(MAX(seq), 0) + 1 FROM releases"
    " WHERE app = ?1 AND platform = ?2 AND channel = ?3";
const char kInsert[] = "INSERT INTO releases (" RELEASE_COLUMNS
                       ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                       "?11, ?12)";
const char kSetRollout[] = "UPDATE releases SET rollout = ?2 WHERE id = ?1";
const char kRetire[] = "UPDATE releases SET rolled_back = 1 WHERE id = ?1";

#undef RELEASE_COLUMNS

// Stmt is one prepared statement; values are only ever bound, never spliced
// into the SQL text.
class Stmt {
 public:
  // A failed prepare stays in rc_, and every later bind and step then does nothing, so the first
  // error of a chain is the one failed() and failure() report.
  Stmt(sqlite3* db, const char* sql) : db_(db) {
    rc_ = sqlite3_prepare_v2(db, sql, -1, &st_, nullptr);
  }
  ~Stmt() { sqlite3_finalize(st_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary string may be bound.
  Stmt& bind(int i, const std::string& s) {
    if (rc_ == SQLITE_OK)
      rc_ = sqlite3_bind_text(st_, i, s.data(), static_cast<int>(s.size()),
                              SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& bind(int i, int64_t v) {
    if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_int64(st_, i, v);
    return *this;
  }
  // An empty optional binds SQL NULL; only assets and config are nullable.
  Stmt& bind(int i, const std::optional<std::string>& s) {
    if (s) return bind(i, *s);
    if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_null(st_, i);
    return *this;
  }

  // step gives true for a row, false when done or failed (see failed()).
  bool step() {
    // After a row rc_ is SQLITE_ROW, so stepping goes on; after SQLITE_DONE or an error it stops
    // without calling SQLite again.
    if (rc_ != SQLITE_OK && rc_ != SQLITE_ROW) return false;
    rc_ = sqlite3_step(st_);
    return rc_ == SQLITE_ROW;
  }
  bool failed() const {
    return rc_ != SQLITE_OK && rc_ != SQLITE_ROW && rc_ != SQLITE_DONE;
  }
  Failure failure() const { return {500, std::string("database: ") + sqlite3_errmsg(db_)}; }

  // A NULL column gives an empty string; the length comes from sqlite3_column_bytes, so bytes
  // after an embedded zero are kept.
  std::string text(int col) const {
    const unsigned char* p = sqlite3_column_text(st_, col);
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<size_t>(sqlite3_column_bytes(st_, col)))
             : std::string();
  }
  std::optional<std::string> optText(int col) const {
    if (sqlite3_column_type(st_, col) == SQLITE_NULL) return std::nullopt;
    return text(col);
  }
  int64_t integer(int col) const { return sqlite3_column_int64(st_, col); }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
  int rc_;
};

Release readRelease(const Stmt& s) {
  Release r;
  r.id = s.text(0);
  r.app = s.text(1);
  r.platform = s.text(2);
  r.channel = s.text(3);
  r.seq = s.integer(4);
  // Any stored kind other than "embedded" reads as Content.
  r.kind = s.text(5) == "embedded" ? ReleaseKind::Embedded : ReleaseKind::Content;
  r.runtime = s.text(6);
  r.rollout = static_cast<int>(s.integer(7));
  r.assets = s.optText(8);
  r.config = s.optText(9);
  r.promotedFrom = s.text(10);
  r.rolledBack = s.integer(11) != 0;
  return r;
}

// queryOne runs a statement that gives at most one release.
Outcome<std::optional<Release>> queryOne(Stmt& s) {
  // Only the first row is read; no row is an empty optional rather than a failure.
  if (s.step()) return std::optional<Release>(readRelease(s));
  if (s.failed()) return s.failure();
  return std::optional<Release>();
}

// For statements that give no rows: one step, then only the error state matters.
Outcome<bool> run(Stmt& s) {
  s.step();
  if (s.failed()) return s.failure();
  return true;
}

std::string channelName(const std::string& platform, const std::string& channel) {
  return platform + "/" + channel;
}

}  // namespace

// The busy timeout retries a locked database for up to 5000 ms; the schema uses IF NOT EXISTS, so
// reopening keeps the data already there.
Result<std::unique_ptr<Store>> Store::open(const std::string& path) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
  }
  if (rc != SQLITE_OK) {
    std::string msg = "open " + path + ": " +
                      (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    return makeError(msg);
  }
  return std::unique_ptr<Store>(new Store(db));
}

Store::~Store() { sqlite3_close(db_); }

// mu_ keeps the threads of this process one at a time, and BEGIN IMMEDIATE takes the write lock at
// the start, so reading the next seq and inserting cannot interleave with another writer. A
// Failure from f, or a failed COMMIT, rolls everything back and returns the Failure.
template <typename F>
auto Store::inTransaction(F&& f) -> decltype(f()) {
  std::lock_guard<std::mutex> lock(mu_);
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
    return Failure{500, std::string("database: ") + sqlite3_errmsg(db_)};
  auto result = f();
  if (std::holds_alternative<Failure>(result)) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return result;
  }
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    Failure f{500, std::string("database: ") + sqlite3_errmsg(db_)};
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return f;
  }
  return result;
}

// Neither locks nor begins a transaction, so it is only called inside inTransaction. kNextSeq
// always gives a row, so no row here means a failure.
Outcome<Release> Store::insert(Release r) {
  Stmt next(db_, kNextSeq);
  next.bind(1, r.app).bind(2, r.platform).bind(3, r.channel);
  if (!next.step()) return next.failure();
  r.seq = next.integer(0);
  r.id = "rel_" + randomHex(8);
  // Every new row starts live, whatever the caller passed in.
  r.rolledBack = false;

  Stmt ins(db_, kInsert);
  ins.bind(1, r.id).bind(2, r.app).bind(3, r.platform).bind(4, r.channel);
  ins.bind(5, r.seq);
  ins.bind(6, std::string(r.kind == ReleaseKind::Embedded ? "embedded" : "content"));
  ins.bind(7, r.runtime).bind(8, static_cast<int64_t>(r.rollout));
  ins.bind(9, r.assets).bind(10, r.config).bind(11, r.promotedFrom);
  ins.bind(12, int64_t{0});
  auto done = run(ins);
  if (auto* f = std::get_if<Failure>(&done)) return *f;
  return r;
}

// Takes no lock, so setRollout and rollback can call it while already holding mu_.
Outcome<std::optional<Release>> Store::current(const std::string& app,
                                               const std::string& platform,
                                               const std::string& channel) {
  Stmt s(db_, kSelectCurrent);
  s.bind(1, app).bind(2, platform).bind(3, channel);
  return queryOne(s);
}

Outcome<Release> Store::publish(Release r) {
  return inTransaction([&] { return insert(r); });
}

// The source is looked up within app, so an id from another app gives 404. The copy keeps the
// source's platform, kind, runtime, assets and config, and gets a new id and the next seq of the
// target channel.
Outcome<Release> Store::promote(const std::string& app, const std::string& id,
                                const std::string& channel, int rollout) {
  return inTransaction([&]() -> Outcome<Release> {
    Stmt s(db_, kSelectById);
    s.bind(1, app).bind(2, id);
    auto found = queryOne(s);
    if (auto* f = std::get_if<Failure>(&found)) return *f;
    auto& source = std::get<std::optional<Release>>(found);
    if (!source) return Failure{404, "unknown release " + id};
    Release r = *source;
    r.channel = channel;
    r.rollout = rollout;
    r.promotedFrom = source->id;
    return insert(r);
  });
}

// Only the current release of the channel changes; the returned release carries the new rollout.
Outcome<Release> Store::setRollout(const std::string& app,
                                   const std::string& platform,
                                   const std::string& channel, int rollout) {
  return inTransaction([&]() -> Outcome<Release> {
    auto found = current(app, platform, channel);
    if (auto* f = std::get_if<Failure>(&found)) return *f;
    auto& cur = std::get<std::optional<Release>>(found);
    if (!cur)
      return Failure{404, "no current release on " + channelName(platform, channel)};
    Stmt s(db_, kSetRollout);
    s.bind(1, cur->id).bind(2, static_cast<int64_t>(rollout));
    auto done = run(s);
    if (auto* f = std::get_if<Failure>(&done)) return *f;
    cur->rollout = rollout;
    return *cur;
  });
}

// With live seqs 1, 2 and 3, release 3 is marked rolled back and release 2 is set to rollout 100,
// becoming current; a second call goes back to 1. With one live release the call fails with 409
// and nothing changes.
Outcome<Release> Store::rollback(const std::string& app,
                                 const std::string& platform,
                                 const std::string& channel) {
  return inTransaction([&]() -> Outcome<Release> {
    auto found = current(app, platform, channel);
    if (auto* f = std::get_if<Failure>(&found)) return *f;
    auto& cur = std::get<std::optional<Release>>(found);
    if (!cur)
      return Failure{404, "no current release on " + channelName(platform, channel)};

    Stmt prev(db_, kSelectPrevious);
    prev.bind(1, app).bind(2, platform).bind(3, channel).bind(4, cur->seq);
    auto before = queryOne(prev);
    if (auto* f = std::get_if<Failure>(&before)) return *f;
    auto& back = std::get<std::optional<Release>>(before);
    if (!back)
      return Failure{409, "no previous release on " +
                              channelName(platform, channel) + " to roll back to"};

    Stmt retire(db_, kRetire);
    retire.bind(1, cur->id);
    auto done = run(retire);
    if (auto* f = std::get_if<Failure>(&done)) return *f;
    Stmt full(db_, kSetRollout);
    full.bind(1, back->id).bind(2, int64_t{100});
    done = run(full);
    if (auto* f = std::get_if<Failure>(&done)) return *f;
    back->rollout = 100;
    return *back;
  });
}

// Adds an embedded release with no assets or config at full rollout; as the highest seq it becomes
// current.
Outcome<Release> Store::revert(const std::string& app,
                               const std::string& platform,
                               const std::string& channel) {
  Release r;
  r.app = app;
  r.platform = platform;
  r.channel = channel;
  r.kind = ReleaseKind::Embedded;
  r.rollout = 100;
  return inTransaction([&] { return insert(r); });
}

// Reads take mu_ too, so they never run during another thread's transaction.
Outcome<Release> Store::release(const std::string& app, const std::string& id) {
  std::lock_guard<std::mutex> lock(mu_);
  Stmt s(db_, kSelectById);
  s.bind(1, app).bind(2, id);
  auto found = queryOne(s);
  if (auto* f = std::get_if<Failure>(&found)) return *f;
  auto& r = std::get<std::optional<Release>>(found);
  if (!r) return Failure{404, "unknown release " + id};
  return *r;
}

// Lists every row of the channel in ascending seq, rolled-back ones included; a channel with no
// rows gives 404, not an empty list.
Outcome<std::vector<Release>> Store::history(const std::string& app,
                                             const std::string& platform,
                                             const std::string& channel) {
  std::lock_guard<std::mutex> lock(mu_);
  Stmt s(db_, kSelectHistory);
  s.bind(1, app).bind(2, platform).bind(3, channel);
  std::vector<Release> out;
  while (s.step()) out.push_back(readRelease(s));
  if (s.failed()) return s.failure();
  if (out.empty())
    return Failure{404, "no releases on " + channelName(platform, channel)};
  return out;
}

}  // namespace vesk::service
