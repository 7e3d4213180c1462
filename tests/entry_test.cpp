// The built vesk binary: exit statuses, streams and the interrupt.
#include <signal.h>

#include <gtest/gtest.h>

#include "process.h"

namespace vesk::testing {
namespace {

const std::string kVesk = VESK_BINARY;

TEST(Entry, ExitStatuses) {
  ProcessResult r = runProcess({kVesk});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("vesk \xE2\x80\x94 Quenlor Vesk OTA releases\n", 0), 0u);
  EXPECT_EQ(r.err, "");

  r = runProcess({kVesk, "version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "vesk v0.1.0\n");

  r = runProcess({kVesk, "Publish"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("unknown command \"Publish\"\n\nvesk \xE2\x80\x94", 0), 0u);

  r = runProcess({kVesk, "init"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "error: --app is required\n");

  r = runProcess({kVesk, "init", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err.rfind("Usage of vesk init:\n", 0), 0u);
}

// While a command runs, an interrupt does not end the process; a command
// that sends no request simply runs on.
TEST(Entry, InterruptIsAbsorbedWhileACommandRuns) {
  Child c({kVesk, "login", "--api", "http://localhost:1"});
  std::string err = c.waitForStderr("Paste API key for http://localhost:1: ");
  ASSERT_NE(err.find("Paste API key"), std::string::npos) << err;
  c.signal(SIGINT);
  c.signal(SIGINT);
  c.writeStdin("not-a-key\n");
  ProcessResult r = c.wait();
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("error: that does not look like a Vesk API key"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vesk::testing
