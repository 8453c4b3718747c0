// The command runner on a long paged output against a plain read of the same
// stream through the same in-memory transport. Prints both times, their
// ratio and how each side's time grows from 1 MB to 10 MB.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "json/utf8.hpp"
#include "session/runner.hpp"
#include "session/session.hpp"
#include "transport/channel.hpp"

namespace {

using tv::transport::Bytes;

constexpr std::size_t kChunk = 512;
constexpr int kLinesPerPage = 40;
const std::string kPager = "--More--";
const std::string kErase = "\r        \r";
const std::string kPrompt = "switch#";
const std::string kCommand = "show running-config";

// Pages of chunks: each page's last chunk ends with the pager prompt, except
// the last page's, which ends with the prompt.
std::vector<std::vector<Bytes>> make_stream(std::size_t bytes) {
  std::vector<std::vector<Bytes>> pages;
  std::string page = kCommand + "\r\n";
  std::size_t total = 0;
  int lines = 0, n = 0;
  auto flush = [&](const std::string& tail) {
    page += tail;
    std::vector<Bytes> chunks;
    for (std::size_t at = 0; at < page.size(); at += kChunk) chunks.push_back(page.substr(at, kChunk));
    pages.push_back(std::move(chunks));
    page = kErase;
  };
  while (total < bytes) {
    char line[96];
    int len = std::snprintf(line, sizeof line, " ip address 10.%d.%d.%d 255.255.255.0 vlan %d\r\n",
                            n / 65536 % 256, n / 256 % 256, n % 256, n % 4094 + 1);
    ++n;
    page.append(line, len);
    total += len;
    if (++lines % kLinesPerPage == 0 && total < bytes) flush(kPager);
  }
  flush(kPrompt);
  return pages;
}

// The switch: waits for the command, then sends page after page, each
// after the pager's answer.
void play_switch(const std::vector<std::vector<Bytes>>& pages, tv::transport::Sender<Bytes> out,
                 tv::transport::Receiver<Bytes> in) {
  if (!in.recv()) return;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    for (const auto& chunk : pages[p]) out.send(chunk);
    if (p + 1 < pages.size() && !in.recv()) return;
  }
}

const std::vector<std::vector<Bytes>>& stream(std::size_t mb) {
  static std::map<std::size_t, std::vector<std::vector<Bytes>>> cache;
  auto& s = cache[mb];
  if (s.empty()) s = make_stream(mb << 20);
  return s;
}

void BM_RunCommand(benchmark::State& state) {
  const auto& pages = stream(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto [out_tx, out_rx] = tv::transport::make_channel<Bytes>();
    auto [in_tx, in_rx] = tv::transport::make_channel<Bytes>();
    std::thread sw(play_switch, std::cref(pages), std::move(out_tx), std::move(in_rx));
    auto shared = std::make_shared<tv::session::SessionShared>();
    tv::session::start_pump(std::move(out_rx), shared, nullptr);
    tv::session::Session s(std::move(in_tx), shared, [] {}, tv::config::Dialect::cisco_cbs);
    s.set_prompt(kPrompt);
    auto r = tv::session::run_command(s, kCommand, std::chrono::seconds(60), false);
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
    s.writer.reset();
    sw.join();
  }
  state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}

// The same stream read through the same transport, answering the pager by
// looking only at the end of each chunk.
void BM_PlainRead(benchmark::State& state) {
  const auto& pages = stream(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto [out_tx, out_rx] = tv::transport::make_channel<Bytes>();
    auto [in_tx, in_rx] = tv::transport::make_channel<Bytes>();
    std::thread sw(play_switch, std::cref(pages), std::move(out_tx), std::move(in_rx));
    in_tx.send(kCommand + "\r");
    std::string text;
    tv::utf8::StreamDecoder decoder;
    while (auto chunk = out_rx.recv()) {
      text += decoder.decode(std::move(*chunk));
      auto ends = [&](const std::string& t) {
        return text.size() >= t.size() && text.compare(text.size() - t.size(), t.size(), t) == 0;
      };
      if (ends(kPager)) in_tx.send(" ");
      if (ends(kPrompt)) break;
    }
    benchmark::DoNotOptimize(text);
    in_tx.reset();
    sw.join();
  }
  state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}

BENCHMARK(BM_RunCommand)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_PlainRead)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Keeps each run's mean times for the summary.
class Summary : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
      real[r.benchmark_name()] = r.real_accumulated_time / r.iterations;
      cpu[r.benchmark_name()] = r.cpu_accumulated_time / r.iterations;
    }
  }
  std::map<std::string, double> real, cpu;
};

}  // namespace

int main(int argc, char** argv) {
  // Keep freed memory in the process. Otherwise the allocator hands a 10 MB
  // text back to the system after every iteration and faults it in again on
  // the next, while a 1 MB one stays: that made the plain read grow far more
  // than ten times from 1 MB to 10 MB.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  benchmark::Initialize(&argc, argv);
  Summary summary;
  benchmark::RunSpecifiedBenchmarks(&summary);
  auto show = [&](const char* size) {
    std::string runner = std::string("BM_RunCommand/") + size + "/process_time/real_time";
    std::string plain = std::string("BM_PlainRead/") + size + "/process_time/real_time";
    if (!summary.real.count(runner) || !summary.real.count(plain)) return;
    std::printf("%s MB: run_command %.1f ms (cpu %.1f ms), plain read %.1f ms (cpu %.1f ms), "
                "cpu ratio %.2f\n",
                size, summary.real[runner] * 1e3, summary.cpu[runner] * 1e3,
                summary.real[plain] * 1e3, summary.cpu[plain] * 1e3,
                summary.cpu[runner] / summary.cpu[plain]);
  };
  show("1");
  show("10");
  // Linear sides grow about ten times from 1 MB to 10 MB.
  for (const char* side : {"BM_RunCommand", "BM_PlainRead"}) {
    std::string r1 = std::string(side) + "/1/process_time/real_time";
    std::string r10 = std::string(side) + "/10/process_time/real_time";
    if (summary.real.count(r1) && summary.real.count(r10))
      std::printf("%s 10 MB / 1 MB: %.1f times (cpu %.1f times)\n", side, summary.real[r10] / summary.real[r1],
                  summary.cpu[r10] / summary.cpu[r1]);
  }
  return 0;
}
