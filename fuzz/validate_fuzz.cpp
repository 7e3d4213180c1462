// Feeds arbitrary bytes to the release check as the content of a card and
// a popup, and checks the JSON reader against RapidJSON: both must accept
// and reject the same texts, apart from the cases where this reader is
// deliberately more lenient (numbers beyond a double's range, lone
// surrogate escapes) or stricter (nesting limit).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "sdui/decode.h"
#include "sdui/release.h"
#include "sdui/show.h"

using namespace vesk;
using namespace vesk::sdui;

namespace {

void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

// RapidJSON's verdict on the whole text: 1 accepted, 0 rejected, -1 no
// comparison possible.
int rapidjsonVerdict(const std::string& text) {
  if (text.find('\0') != std::string::npos) return -1;  // its streams end at NUL
  rapidjson::Reader reader;
  rapidjson::BaseReaderHandler<> handler;
  rapidjson::MemoryStream in(text.data(), text.size());
  constexpr unsigned flags = rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseStopWhenDoneFlag |
                             rapidjson::kParseIterativeFlag;
  rapidjson::ParseResult r = reader.Parse<flags>(in, handler);
  if (r.IsError()) {
    if (r.Code() == rapidjson::kParseErrorNumberTooBig ||
        r.Code() == rapidjson::kParseErrorStringUnicodeSurrogateInvalid)
      return -1;
    return 0;
  }
  for (size_t i = in.Tell(); i < text.size(); ++i) {
    char c = text[i];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return 0;
  }
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);

  Result<Value> v = decodeValue(text);
  if (v.ok()) {
    std::string s = show(*v);
    if (s.size() > 60) fail("show longer than 60 bytes", s);
  }
  int verdict = rapidjsonVerdict(text);
  bool tooDeep = !v.ok() && v.error().message.find("nested deeper") != std::string::npos;
  if (verdict >= 0 && !tooDeep && verdict != (v.ok() ? 1 : 0))
    fail("readers disagree", v.ok() ? "accepted here" : v.error().message);

  const std::vector<std::string> names = {"lottie/a.json", "sdui/popups/b.json", "images/x.png",
                                          "sdui/cards/a.json"};
  std::vector<Problem> problems = ValidateRelease(names, [&](const std::string&) -> Result<std::string> {
    return text;
  });
  for (const Problem& p : problems) {
    if (p.File != "sdui/cards/a.json" && p.File != "sdui/popups/b.json") fail("finding for", p.File);
    if (p.String().empty()) fail("empty finding", p.Message);
  }
  return 0;
}
