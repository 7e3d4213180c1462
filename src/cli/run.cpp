/*
 * Dispatches the command line. An empty list or a help word prints the banner, and a version word
 * prints the build version. Any other first word is looked up in a fixed table of command
 * functions, which receive the remaining arguments. Exit status is 0 for success or a help
 * request, 2 for an unknown word (banner appended on stderr), and 1 for any other command error,
 * printed as "error: " plus its message.
 */
#include <map>

#include "base/build_info.h"
#include "base/format.h"
#include "cli/commands.h"

namespace vesk::cli {

// The three escaped bytes form one UTF-8 character, so the first line is 35 bytes. The banner has
// 15 newlines in all. run_test checks both numbers, so any edit to the text must keep the test in
// step.
const char* const kBanner =
    "vesk \xE2\x80\x94 Quenlor Vesk OTA releases\n"
    "\n"
    "  vesk login [--api URL]             read an API key from stdin and save it for that API\n"
    "  vesk init --app APP [--api URL]    write a starter vesk.yaml\n"
    "  vesk validate [--platform P]       check server-driven cards/popups with the apps' rules (offline)\n"
    "  vesk publish  --platform P --channel C [--rollout N]   (validates first; errors stop the publish)\n"
    "  vesk promote  RELEASE_ID --channel C [--rollout N]\n"
    "  vesk rollout  --platform P --channel C --pct N\n"
    "  vesk rollback --platform P --channel C\n"
    "  vesk revert   --platform P --channel C --yes   (kill switch: devices drop all OTA content)\n"
    "  vesk version                       print this build's version\n"
    "\n"
    "The API key comes from $VESK_API_KEY (sent only to the default API or $VESK_API_URL),\n"
    "else the file saved by 'vesk login', which is sent only to the API it was saved for.\n"
    "Every command reads ./vesk.yaml unless --file is given.\n";

int Run(const Context& ctx, const Args& args, const Env& env) {
  if (args.empty()) {
    env.Stdout->write(kBanner);
    return 0;
  }
  const std::string& word = args[0];
  // Only args[0] is examined, so "help publish" prints the same banner and ignores "publish".
  if (word == "-h" || word == "--help" || word == "help") {
    env.Stdout->write(kBanner);
    return 0;
  }
  if (word == "version" || word == "--version" || word == "-v") {
    env.Stdout->write(std::string("vesk ") + kVersion + "\n");
    return 0;
  }
  // The table is built on each call, and lookup is exact and case-sensitive: "Publish" or a
  // leading "--file" is an unknown command.
  const std::map<std::string, Command> commands = {
      {"login", login},       {"init", initCmd},         {"publish", publishCmd},   {"promote", promoteCmd},
      {"rollout", rolloutCmd}, {"rollback", rollbackCmd}, {"revert", revertCmd},     {"validate", validateCmd},
  };
  auto it = commands.find(word);
  if (it == commands.end()) {
    // quote escapes the word, so an empty word shows as "" and a tab as \t.
    env.Stderr->write("unknown command " + quote(word) + "\n\n" + kBanner);
    return 2;
  }
  // The command word itself is dropped; the command sees only what follows it.
  Status err = it->second(ctx, Args(args.begin() + 1, args.end()), env);
  if (!err) return 0;
  // A command whose flags asked for help has already printed its usage, so it ends with status 0
  // and no "error:" line.
  if (err->is(ErrorKind::HelpRequest)) return 0;
  env.Stderr->write("error: " + err->message + "\n");
  return 1;
}

}  // namespace vesk::cli
