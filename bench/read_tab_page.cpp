// The Read tab's MAC table with 50,000 rows in the real web view: from the
// pull's answer to the table drawn, and from a keystroke in the filter to the
// next frame. The page is driven by read_tab_page.py beside this file, under
// an Xvfb of its own; it needs root for telnetd on port 23.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

namespace {

#if defined(TV_APP_BINARY) && defined(TV_SOURCE_DIR)

void BM_MacTable50kRows(benchmark::State& state) {
  if (::geteuid() != 0) {
    state.SkipWithError("needs root: telnetd listens on port 23 of a loopback address");
    return;
  }
  for (auto _ : state) {
    const std::string cmd = std::string(TV_SOURCE_DIR) + "/tests/e2e/with_xvfb.sh python3 " + TV_SOURCE_DIR +
                            "/bench/read_tab_page.py " + TV_APP_BINARY + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
      state.SkipWithError("cannot start the page driver");
      return;
    }
    std::string out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    const int status = pclose(p);
    std::map<std::string, double> figures;
    std::istringstream lines(out);
    std::string name;
    double value;
    while (lines >> name >> value)
      if (name.ends_with("_ms")) figures[name] = value;
    if (status != 0 || !figures.count("pull_to_drawn_ms")) {
      std::fprintf(stderr, "%s\n", out.c_str());
      state.SkipWithError("the page driver failed");
      return;
    }
    for (const auto& [k, v] : figures) state.counters[k] = v;
    state.SetIterationTime(figures["pull_to_drawn_ms"] / 1000.0);
  }
}
BENCHMARK(BM_MacTable50kRows)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

#else

void BM_MacTable50kRows(benchmark::State& state) {
  for (auto _ : state) state.SkipWithError("built without the desktop shell");
}
BENCHMARK(BM_MacTable50kRows)->Iterations(1);

#endif

}  // namespace

BENCHMARK_MAIN();
