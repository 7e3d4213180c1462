/*
 * Tests the release store against a real SQLite file in a temporary directory made fresh for each
 * test. The fixture opens the store, publish fills in a release for app "app" on platform "ios",
 * and ok and failure unwrap an Outcome, recording a test failure when the other alternative comes
 * back. Each test drives channels through publishes, promotions, rollbacks, reverts and rollout
 * changes, then checks ids, sequence numbers and the stored fields.
 */
#include "store.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

namespace vesk::service {
namespace {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array.
    char tmpl[] = "/tmp/vesk-store-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    reopen();
  }
  void TearDown() override {
    // The store is released before its directory is removed.
    store_.reset();
    std::filesystem::remove_all(dir_);
  }
  void reopen() {
    store_.reset();
    auto s = Store::open(dir_ + "/service.db");
    ASSERT_TRUE(s.ok()) << s.error().message;
    store_ = std::move(*s);
  }

  Release publish(const std::string& channel, int rollout = 100) {
    Release r;
    r.app = "app";
    r.platform = "ios";
    r.channel = channel;
    r.runtime = "1.0";
    r.rollout = rollout;
    r.assets = R"([{"name":"a","sha256":"00","size":1}])";
    // With keys out of alphabetical order, the later check on the stored config shows the text is
    // kept as sent, not re-sorted.
    r.config = R"({"b":1,"a":2})";
    return ok(store_->publish(r));
  }

  template <typename T>
  static T ok(Outcome<T> out) {
    if (auto* f = std::get_if<Failure>(&out)) {
      ADD_FAILURE() << f->status << " " << f->message;
      return T();
    }
    return std::get<T>(std::move(out));
  }
  template <typename T>
  static Failure failure(Outcome<T> out) {
    if (auto* f = std::get_if<Failure>(&out)) return *f;
    ADD_FAILURE() << "unexpected success";
    // A default Failure has status 500, so a check for an expected 404 or 409 still fails.
    return Failure{};
  }

  std::string dir_;
  std::unique_ptr<Store> store_;
};

TEST_F(StoreTest, SequenceNumbersCountPerChannel) {
  // a and b share staging, so they get seq 1 and 2; c is the first release on prod and gets seq 1.
  Release a = publish("staging"), b = publish("staging"), c = publish("prod");
  EXPECT_EQ(a.seq, 1);
  EXPECT_EQ(b.seq, 2);
  EXPECT_EQ(c.seq, 1);
  EXPECT_EQ(a.id.rfind("rel_", 0), 0u);
  EXPECT_NE(a.id, b.id);

  Release got = ok(store_->release("app", a.id));
  EXPECT_EQ(got.assets, a.assets);
  EXPECT_EQ(got.config, R"({"b":1,"a":2})");
  EXPECT_EQ(got.runtime, "1.0");
  // Lookup is keyed by app as well as id, so the same id under another app gives 404.
  EXPECT_EQ(failure(store_->release("other-app", a.id)).status, 404);
}

TEST_F(StoreTest, PromoteCopiesUnderANewId) {
  Release a = publish("staging");
  publish("prod");
  Release p = ok(store_->promote("app", a.id, "prod", 10));
  EXPECT_NE(p.id, a.id);
  // prod already holds seq 1, so the promoted copy becomes seq 2.
  EXPECT_EQ(p.seq, 2);
  EXPECT_EQ(p.channel, "prod");
  EXPECT_EQ(p.rollout, 10);
  EXPECT_EQ(p.promotedFrom, a.id);
  EXPECT_EQ(p.assets, a.assets);
  EXPECT_EQ(p.platform, "ios");
  EXPECT_EQ(failure(store_->promote("app", "rel_none", "prod", 10)).status, 404);
}

TEST_F(StoreTest, RollbackWalksBackOverRetiredReleases) {
  Release a = publish("staging", 20);
  Release b = publish("staging");
  Release back = ok(store_->rollback("app", "ios", "staging"));
  EXPECT_EQ(back.id, a.id);
  EXPECT_EQ(back.seq, 1);
  EXPECT_EQ(back.rollout, 100) << "the previous release goes to all devices";

  // A newer release and a rollback of it lead back to a, not to the retired b.
  publish("staging");
  // Staging now holds a at 1, the retired b at 2 and the new release at 3; rolling back the newest
  // skips b and lands on a.
  EXPECT_EQ(ok(store_->rollback("app", "ios", "staging")).id, a.id);
  // Only a is left unretired and nothing comes before it, so this is 409.
  Failure none = failure(store_->rollback("app", "ios", "staging"));
  EXPECT_EQ(none.status, 409);
  EXPECT_EQ(none.message, "no previous release on ios/staging to roll back to");
  EXPECT_EQ(failure(store_->rollback("app", "ios", "empty")).status, 404);

  auto history = ok(store_->history("app", "ios", "staging"));
  ASSERT_EQ(history.size(), 3u);
  EXPECT_FALSE(history[0].rolledBack);
  EXPECT_TRUE(history[1].rolledBack);
  EXPECT_EQ(history[1].id, b.id);
  EXPECT_TRUE(history[2].rolledBack);
}

TEST_F(StoreTest, RevertIsARollbackableEmbeddedRelease) {
  Release a = publish("prod", 30);
  Release r = ok(store_->revert("app", "ios", "prod"));
  EXPECT_EQ(r.kind, ReleaseKind::Embedded);
  EXPECT_EQ(r.seq, 2);
  EXPECT_EQ(r.rollout, 100);
  EXPECT_FALSE(r.assets.has_value());
  EXPECT_FALSE(r.config.has_value());
  // The embedded release is retired like any other, which leaves a current again.
  EXPECT_EQ(ok(store_->rollback("app", "ios", "prod")).id, a.id);

  // Reverting a channel that never had a release is allowed.
  EXPECT_EQ(ok(store_->revert("app", "android", "new")).seq, 1);
}

TEST_F(StoreTest, RolloutChangesOnlyTheCurrentRelease) {
  Release a = publish("beta", 10);
  Release b = publish("beta", 10);
  Release cur = ok(store_->setRollout("app", "ios", "beta", 75));
  EXPECT_EQ(cur.id, b.id);
  EXPECT_EQ(ok(store_->release("app", b.id)).rollout, 75);
  EXPECT_EQ(ok(store_->release("app", a.id)).rollout, 10);
  Failure none = failure(store_->setRollout("app", "ios", "gamma", 5));
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(none.message, "no current release on ios/gamma");
}

TEST_F(StoreTest, RecordsSurviveReopening) {
  Release a = publish("staging");
  reopen();
  EXPECT_EQ(ok(store_->release("app", a.id)).seq, 1);
  // The sequence continues from the records in the file rather than starting over.
  EXPECT_EQ(publish("staging").seq, 2);
}

}  // namespace
}  // namespace vesk::service
