// Speed of the definition check: one large definition (about 10 MB, a very
// long children list) and a release of 1000 typical definitions.

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "sdui/decode.h"
#include "sdui/release.h"

namespace {

using vesk::Result;
using vesk::sdui::ValidateRelease;

// Builds one card definition with the given id spliced into its "id" field; BM_Release1000 calls
// it with promo-0 to promo-999, so the thousand texts differ only in that string.
std::string typicalCard(const std::string& id) {
  return R"({
  "schema": 1, "id": ")" + id + R"(", "audience": "all", "minRenderer": 1,
  "start": "2026-11-08T00:00:00+05:30", "end": "2026-12-01T00:00:00Z",
  "placement": {"tabs": ["discover", "following"], "position": 3, "priority": 2},
  "dismissible": true, "tap": {"type": "deeplink", "url": "trov://rewards?tab=daily"},
  "body": {"type": "vstack", "spacing": 8, "padding": 12, "background": {"token": "surfaceVariant"},
    "children": [
      {"type": "hstack", "children": [
        {"type": "userAvatar", "size": 40},
        {"type": "text", "key": "promo.title", "fallback": "Hi {first_name}!", "style": "title", "maxLines": 2},
        {"type": "badge", "text": {"key": "promo.badge", "fallback": "New"}, "color": {"token": "accent"}}]},
      {"type": "image", "src": "images/banner.png", "aspect": 1.5, "cornerRadius": 8},
      {"type": "lottie", "src": "lottie/coins.json", "height": 120, "loop": true},
      {"type": "room", "id": "room_42", "showJoin": true},
      {"type": "button", "style": "secondary", "label": {"key": "promo.cta", "fallback": "Open"},
       "action": {"type": "web", "url": "https://example.com/promo"}}]}
})";
}

// A card whose body holds about 10 MB of copies of one component.
std::string largeCard(const std::string& child) {
  // Opens a card whose body is a vstack and leaves its children array open for the loop below to
  // fill.
  std::string s = R"({"schema":1,"id":"big","audience":"all","placement":{"tabs":["discover"],"position":3},)"
                  R"("body":{"type":"vstack","children":[)";
  while (s.size() < 10 * 1000 * 1000) s += child + ",";
  // The loop stops once the text reaches 10,000,000 bytes, each copy followed by a comma; this
  // closing spacer gives the last comma an element, and the two braces close the body and the
  // card, so the whole text stays well-formed JSON.
  s += R"({"type":"spacer"}]}})";
  return s;
}

// Copied into the large card by BM_LargeDefinition and BM_DecodeLargeDefinition; unlike kBadText
// it carries no list of expected findings.
const char* kGoodText =
    R"({"type":"text","key":"feed.item","fallback":"Hello {first_name}, here is today's pick","maxLines":2})";
// Four findings each: style, maxLines, placeholder, unknown key.
const char* kBadText = R"({"type":"text","fallback":"{name} and {first_name}","maxLines":2.5,"style":"x","zz":1})";

// Validates a release of one card name whose reader returns data for any name asked, so each
// iteration checks the full text once.
void validateLarge(benchmark::State& state, const std::string& data) {
  std::vector<std::string> names = {"sdui/cards/big.json"};
  size_t findings = 0;
  for (auto _ : state) {
    // Returning data builds the Result from a copy of the text, so copying about 10 MB is part of
    // every timed iteration.
    auto problems = ValidateRelease(names, [&](const std::string&) -> Result<std::string> { return data; });
    // Only the last iteration's count is kept; it is reported as the findings counter.
    findings = problems.size();
    benchmark::DoNotOptimize(problems);
  }
  // Bytes processed is iterations times text size, so the report shows throughput per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
  state.counters["findings"] = static_cast<double>(findings);
}

void BM_LargeDefinition(benchmark::State& state) {
  // A function-local static: the text is built on the first run and reused by later runs of this
  // benchmark.
  static const std::string data = largeCard(kGoodText);
  validateLarge(state, data);
}
BENCHMARK(BM_LargeDefinition)->Unit(benchmark::kMillisecond);

// The worst case for the findings list: every component draws four.
void BM_LargeDefinitionManyFindings(benchmark::State& state) {
  // Same text shape as BM_LargeDefinition but with kBadText, so the findings list grows by four
  // for every copied component.
  static const std::string data = largeCard(kBadText);
  validateLarge(state, data);
}
BENCHMARK(BM_LargeDefinitionManyFindings)->Unit(benchmark::kMillisecond);

void BM_DecodeLargeDefinition(benchmark::State& state) {
  static const std::string data = largeCard(kGoodText);
  // Times decoding alone on the same text as BM_LargeDefinition, so the two results separate
  // reading from checking.
  for (auto _ : state) benchmark::DoNotOptimize(vesk::sdui::decodeObject(data));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_DecodeLargeDefinition)->Unit(benchmark::kMillisecond);

void BM_Release1000(benchmark::State& state) {
  // The two asset files the typical card's image and lottie components name, listed alongside the
  // thousand card names.
  std::vector<std::string> names = {"images/banner.png", "lottie/coins.json"};
  std::unordered_map<std::string, std::string> files;
  size_t bytes = 0;
  for (int i = 0; i < 1000; ++i) {
    std::string id = "promo-" + std::to_string(i);
    names.push_back("sdui/cards/" + id + ".json");
    // files holds only card texts; if ValidateRelease asked the reader for either asset name,
    // files.at would throw std::out_of_range.
    files[names.back()] = typicalCard(id);
    // bytes counts card texts only, which is what the throughput figure below divides by.
    bytes += files[names.back()].size();
  }
  size_t findings = 0;
  for (auto _ : state) {
    auto problems = ValidateRelease(names, [&](const std::string& name) -> Result<std::string> {
      return files.at(name);
    });
    findings = problems.size();
    benchmark::DoNotOptimize(problems);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(BM_Release1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
