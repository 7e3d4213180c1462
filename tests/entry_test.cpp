// The built vesk binary: exit statuses, streams and the interrupt.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "process.h"

namespace vesk::testing {
namespace {

// Child passes argv[0] straight to execv, which does no PATH search, so this must be a path to the
// built binary rather than a bare command name.
const std::string kVesk = VESK_BINARY;

// Exit statuses checked: 0 for the bare help and version, 2 for an unknown command (usage follows
// on stderr, stdout stays empty), and 1 for a missing required flag; --help on a subcommand prints
// its usage to stderr yet exits 0.
TEST(Entry, ExitStatuses) {
  ProcessResult r = runProcess({kVesk});
  EXPECT_EQ(r.status, 0);
  // rfind(prefix, 0) can only match at position 0, so comparing it with 0 is a starts-with check.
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

// libcurl is loaded only when a command talks to the service.
TEST(Entry, OfflineCommandsDoNotLoadTheHTTPLibrary) {
  ProcessOptions opts;
  opts.env["LD_DEBUG"] = "files";
  ProcessResult r = runProcess({kVesk, "version"}, opts);
  EXPECT_EQ(r.status, 0);
  // If the loader ignored LD_DEBUG, a missing libcurl line would prove nothing; seeing libc.so
  // shows the report was actually written.
  EXPECT_NE(r.err.find("libc.so"), std::string::npos) << "LD_DEBUG gave no report";
  EXPECT_EQ(r.err.find("libcurl"), std::string::npos);

  r = runProcess({kVesk, "validate", "--file", "/nonexistent/vesk.yaml"}, opts);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.find("libcurl"), std::string::npos);

  // Only the loaded libraries matter here, so the exit status is not checked.
  r = runProcess({kVesk, "rollback", "--file", "/nonexistent/vesk.yaml"}, opts);
  EXPECT_EQ(r.err.find("libcurl"), std::string::npos);
}

// While a command runs, an interrupt does not end the process; a command
// that sends no request simply runs on.
TEST(Entry, InterruptIsAbsorbedWhileACommandRuns) {
  // "not-a-key" is rejected by its shape before any request, so this address is never contacted.
  Child c({kVesk, "login", "--api", "http://localhost:1"});
  // Waiting for the prompt makes the interrupts arrive once the command is running; Child resets
  // SIGINT to its default before exec, so an earlier one would kill the process.
  std::string err = c.waitForStderr("Paste API key for http://localhost:1: ");
  ASSERT_NE(err.find("Paste API key"), std::string::npos) << err;
  c.signal(SIGINT);
  c.signal(SIGINT);
  c.writeStdin("not-a-key\n");
  ProcessResult r = c.wait();
  // 1 rather than 130 (128 + SIGINT) shows neither interrupt ended the process.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("error: that does not look like a Vesk API key"), std::string::npos) << r.err;
}

// Lines reach a shared pipe in the order they were written, whichever of
// the two streams they went to.
TEST(Entry, StreamsKeepTheirOrderInOnePipe) {
  namespace fs = std::filesystem;
  // The pid keeps concurrent runs apart; removing first clears leftovers from an earlier run that
  // had the same pid.
  fs::path dir = fs::temp_directory_path() / ("vesk-entry-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  auto write = [&](const std::string& rel, const std::string& text) {
    fs::create_directories((dir / rel).parent_path());
    std::ofstream(dir / rel) << text;
  };
  write("vesk.yaml",
        "api: https://api.example.com\napp: demo\nplatforms:\n"
        "  android: {assets: a}\n  ios: {assets: i}\n  web: {assets: w}\n");
  const std::string card =
      R"({"schema":1,"id":"promo","audience":"all","placement":{"tabs":["discover"],"position":3},)";
  // android carries an unknown field (warning only), ios a height above 64 (error), and web is
  // valid, so all three report kinds appear.
  write("a/sdui/cards/promo.json", card + R"("body":{"type":"coinBalance","x":1}})");
  write("i/sdui/cards/promo.json", card + R"("body":{"type":"spacer","height":99}})");
  write("w/sdui/cards/promo.json", card + R"("body":{"type":"coinBalance"}})");

  ProcessOptions opts;
  opts.dir = dir.string();
  // One pipe for both streams makes the expected text below depend on the exact interleaving of
  // stdout and stderr lines.
  opts.mergeOutput = true;
  ProcessResult r = runProcess({kVesk, "validate"}, opts);
  // One platform with errors fails the whole run, yet every platform is still reported.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "android: warning: sdui/cards/promo.json: body.x: \"x\" is not a field of coinBalance; the app ignores it\n"
            "android: 1 server-driven UI definitions OK\n"
            "ios: error: sdui/cards/promo.json: body.height: must be a number from 0 to 64, got 99\n"
            "ios: server-driven UI definitions have errors; apps would drop them\n"
            "web: 1 server-driven UI definitions OK\n"
            "error: validation failed\n");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vesk::testing
