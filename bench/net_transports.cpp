// 10 MB of switch output over loopback through the telnet and SSH
// transports into the session's pump, against the raw clients (nc, OpenSSH's
// ssh) reading the same stream from the same peers (busybox telnetd, sshd).
// Prints MB/s and the ratio to the raw client.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <iostream>
#include <map>

#include "session/session.hpp"
#include "console_peers.hpp"
#include "transport/ssh.hpp"
#include "transport/telnet.hpp"

namespace {

using namespace tv::testing;
using namespace tv::transport;

// Length of the stream each peer sends. The console script prints exactly this many bytes. timed
// treats any run that delivers fewer than 9/10 of it, 9,000,000 bytes, as a short read.
constexpr std::size_t kBytes = 10'000'000;
const std::string kPassword = "Tv-bench-pw-1";

// Test peers with one shared output file. settings.known_hosts points at dir/known_hosts only when
// start reports success. Otherwise the SSH settings keep their defaults.
struct Peers : ConsolePeers {
  SshSettings settings;

  Peers() {
    // Lines like a long show output.
    std::string text;
    // Appends lines until the text reaches kBytes, then trims the last, partial line so the file
    // is exactly kBytes long. Ports cycle through gi1/0/1..48, and the fifth MAC octet runs from
    // 10 to 98 (10 + i % 89).
    for (int i = 0; text.size() < kBytes; ++i)
      text += "gi1/0/" + std::to_string(i % 48 + 1) + "     1     00:11:22:33:" + std::to_string(10 + i % 89) +
              ":44   dynamic     " + std::to_string(i) + "\r\n";
    text.resize(kBytes);
    write_file(dir / "output.txt", text);
    // The console script execs cat on the file, so whatever runs it streams the whole file and
    // then ends.
    write_file(dir / "console", "#!/bin/sh\nexec cat " + (dir / "output.txt").string() + "\n", true);
    if (start("tvbench", kPassword)) settings.known_hosts = dir / "known_hosts";
  }
};

// Function-local static, so the file is generated and the peers are started once, on first use,
// and every benchmark shares them.
Peers& peers() {
  static Peers p;
  return p;
}

// MB/s keyed by run name. record fills it, and main reads it after all benchmarks have run.
std::map<std::string, double> mbps;

// The session's own pump, with a sink that counts what would go to the page.
std::size_t pump(Receiver<Bytes>& rx) {
  // Shared through a shared_ptr so the sink's copy keeps it alive if pump returns on its timeout
  // while the sink can still be called. The mutex and condition variable let the sink run on
  // another thread.
  struct Count {
    std::mutex mu;
    std::condition_variable cv;
    std::size_t bytes = 0;
    bool ended = false;
  };
  auto count = std::make_shared<Count>();
  tv::session::start_pump(std::move(rx), std::make_shared<tv::session::SessionShared>(),
                          [count](const std::optional<std::string>& text) {
                            std::lock_guard lock(count->mu);
                            if (text)
                              count->bytes += text->size();
                            else
                              count->ended = true;
                            count->cv.notify_all();
                          });
  std::unique_lock lock(count->mu);
  // Waits at most 120 s. On timeout it returns whatever was counted so far, which timed rejects as
  // a short read if it is under 9/10 of kBytes.
  count->cv.wait_for(lock, std::chrono::seconds(120), [&] { return count->ended; });
  return count->bytes;
}

// Both bytes and seconds are per iteration. For example, 10,000,000 bytes in 0.05 s gives 10 /
// 0.05 = 200 MB/s.
void record(benchmark::State& state, const std::string& name, std::size_t bytes, double seconds) {
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  mbps[name] = bytes / 1e6 / seconds;
  state.counters["MB/s"] = mbps[name];
}

template <class Run>
void timed(benchmark::State& state, const std::string& name, Run run) {
  std::size_t bytes = 0;
  double seconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    bytes = run();
    double s = std::chrono::duration<double>(Clock::now() - start).count();
    seconds += s;
    state.SetIterationTime(s);
    // A short read stops the benchmark before record runs, so mbps gets no entry and main prints
    // no ratio for that pair.
    if (bytes < kBytes * 9 / 10) {
      state.SkipWithError("short read");
      return;
    }
  }
  record(state, name, bytes, seconds / state.iterations());
}

void BM_TelnetTransport(benchmark::State& state) {
  timed(state, "telnet", [] {
    // A failed open returns 0 bytes, which the short-read check turns into an error.
    auto t = open_telnet("127.0.0.1", peers().telnet_port);
    if (!t) return std::size_t{0};
    auto n = pump(t->output);
    t->close();
    return n;
  });
}

// Counts every byte the shell command writes to stdout. It returns 0 when popen fails and ignores
// the command's exit status.
std::size_t read_command(const std::string& cmd) {
  FILE* f = ::popen(cmd.c_str(), "r");
  if (!f) return 0;
  std::size_t total = 0;
  char buf[65536];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, f)) total += n;
  ::pclose(f);
  return total;
}

void BM_TelnetRawNc(benchmark::State& state) {
  // stdin comes from /dev/null and stderr is discarded, so only the peer's stream is counted.
  timed(state, "nc", [] { return read_command("nc -d 127.0.0.1 " + std::to_string(peers().telnet_port) + " </dev/null 2>/dev/null"); });
}

void BM_SshTransport(benchmark::State& state) {
  // A non-empty skip_ssh is used as the reason for skipping both SSH benchmarks.
  if (!peers().skip_ssh.empty()) return state.SkipWithError(peers().skip_ssh.c_str());
  timed(state, "ssh", [] {
    auto t = open_ssh("127.0.0.1", peers().ssh_port, peers().account, kPassword, peers().settings);
    if (!t) {
      // The reason the open failed goes to stderr, and the 0 returned makes the run a short read.
      std::cerr << t.error() << "\n";
      return std::size_t{0};
    }
    auto n = pump(t->output);
    t->close();
    return n;
  });
}

void BM_SshRawOpenssh(benchmark::State& state) {
  if (!peers().skip_ssh.empty()) return state.SkipWithError(peers().skip_ssh.c_str());
  timed(state, "openssh", [] {
    auto& p = peers();
    // -tt forces a terminal, -F none ignores configuration files, and BatchMode forbids prompts,
    // so the client logs in only with the key in dir/client. Host keys are neither checked nor
    // stored.
    return read_command("ssh -tt -q -F none -i " + (p.dir / "client").string() +
                        " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o BatchMode=yes -p " +
                        std::to_string(p.ssh_port) + " " + p.account + "@127.0.0.1 </dev/null 2>/dev/null");
  });
}

// Manual time, so only the spans measured in timed count. There are five iterations per benchmark.
BENCHMARK(BM_TelnetTransport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TelnetRawNc)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SshTransport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SshRawOpenssh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto ratio = [](const char* ours, const char* raw) {
    // Prints only when both sides recorded a figure and the raw side's is above zero. For example,
    // 150 against 300 MB/s prints "ratio 50%".
    if (mbps.count(ours) && mbps.count(raw) && mbps[raw] > 0)
      std::printf("%-7s %8.1f MB/s   %-8s %8.1f MB/s   ratio %.0f%%\n", ours, mbps[ours], raw, mbps[raw],
                  100.0 * mbps[ours] / mbps[raw]);
  };
  ratio("telnet", "nc");
  ratio("ssh", "openssh");
  return 0;
}
