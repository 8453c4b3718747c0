// Typing in the Write tab and the preview round trip, measured in the real
// web view: write_tab_driver.py imports a realistic document (20 VLANs, 50
// port rows) and the large one of render_bench.cpp, types into a VLAN name
// and calls render_config from the page. Each keystroke and each round trip
// is one iteration with its own time; the counters give the median and the
// worst sample. Runs the test build under its own Xvfb.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

#if defined(TV_APP_BINARY) && defined(TV_SOURCE_DIR)

using Samples = std::map<std::string, std::vector<double>>;

// "large/frame_ms" and the like, in milliseconds; empty when the driver failed.
const Samples& samples() {
  static const Samples all = [] {
    Samples out;
    const std::string cmd = std::string("'") + TV_SOURCE_DIR + "/tests/e2e/with_xvfb.sh' python3 '" +
                            TV_SOURCE_DIR + "/bench/write_tab_driver.py' '" + TV_APP_BINARY + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    std::string text;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) text.append(buf, n);
    if (pclose(p) != 0) return out;
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) return out;
    for (auto& [doc, series] : j.items())
      for (auto& [name, values] : series.items())
        out[doc + "/" + name] = values.get<std::vector<double>>();
    return out;
  }();
  return all;
}

void replay(benchmark::State& state, const std::string& key) {
  auto it = samples().find(key);
  if (it == samples().end() || it->second.empty()) {
    state.SkipWithError("the page measurements did not run");
    for (auto _ : state) {
    }
    return;
  }
  std::vector<double> v = it->second;
  std::size_t i = 0;
  for (auto _ : state) state.SetIterationTime(v[i++ % v.size()] / 1000.0);
  std::sort(v.begin(), v.end());
  state.counters["median_ms"] = v[v.size() / 2];
  state.counters["max_ms"] = v.back();
  state.counters["samples"] = static_cast<double>(v.size());
}

const int kRegistered = [] {
  for (const char* doc : {"realistic", "large"}) {
    for (const char* what : {"frame_ms", "handled_ms", "round_trip_ms"}) {
      const std::string key = std::string(doc) + "/" + what;
      const std::size_t n = what == std::string("round_trip_ms") ? 15 : 40;
      const std::string name = std::string(what == std::string("frame_ms")     ? "BM_KeystrokeToNextFrame"
                                           : what == std::string("handled_ms") ? "BM_KeystrokeHandled"
                                                                               : "BM_PreviewRoundTrip") +
                               "/" + doc;
      benchmark::RegisterBenchmark(name.c_str(), [key](benchmark::State& s) { replay(s, key); })
          ->UseManualTime()
          ->Iterations(static_cast<benchmark::IterationCount>(n))
          ->Unit(benchmark::kMillisecond);
    }
  }
  return 0;
}();

#endif

}  // namespace

BENCHMARK_MAIN();
