// A whole read through the real dispatcher: `read_running_config` of a
// 10 MB running configuration over telnet (busybox telnetd) and SSH
// (OpenSSH's sshd), from the call to the answer's JSON text as the page gets
// it, with every chunk also going out as a "terminal-data" event. Beside it,
// the raw clients (nc, OpenSSH's ssh) send the same command to the same peers
// and read the same stream up to the prompt after it, in turns. Prints MB/s
// and the ratio to the raw client.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <future>
#include <iostream>
#include <map>
#include <vector>

#include "lib/app_handle.hpp"
#include "lib/dispatcher.hpp"
#include "session/connect.hpp"
#include "session/session.hpp"
#include "console_peers.hpp"
#include "transport/ssh.hpp"

namespace {

using namespace tv::testing;

constexpr std::size_t kBytes = 10'000'000;
const std::string kPassword = "Tv-bench-pw-2";
const std::string kPrompt = "switch#";
const std::string kCommand = "show running-config";

// A console as fast as the pseudo-terminal under it: echo and line ends come
// from the terminal, the configuration from cat.
struct Peers : ConsolePeers {
  Peers() {
    std::string text;
    for (int n = 0; text.size() < kBytes; ++n) {
      char line[96];
      int len = std::snprintf(line, sizeof line, " ip address 10.%d.%d.%d 255.255.255.0 vlan %d\n",
                              n / 65536 % 256, n / 256 % 256, n % 256, n % 4094 + 1);
      text.append(line, len);
    }
    write_file(dir / "config.txt", text);
    write_file(dir / "console",
               "#!/bin/sh\nprintf '" + kPrompt + "'\nwhile IFS= read -r line; do\n  case \"$line\" in\n    *'" +
                   kCommand + "'*) cat " + (dir / "config.txt").string() + " ;;\n  esac\n  printf '" + kPrompt +
                   "'\ndone\n",
               true);
    if (start("tvread", kPassword)) tv::transport::set_ssh_data_dir(dir / "data");
  }
};

Peers& peers() {
  static Peers p;
  return p;
}

// Every event goes out as JSON text, as the shell sends it to the page.
class CountingHandle : public tv::lib::AppHandle {
 public:
  void emit(std::string_view, const tv::json::OJson& payload) override {
    bytes += tv::json::dump(payload).size();
  }
  std::filesystem::path data_dir() const override { return peers().dir / "data"; }
  std::atomic<std::size_t> bytes{0};
};

// The answer as the page receives it: the JSON text of {"ok": value}.
tv::Result<std::string> call(tv::lib::Services& services, const std::string& name, tv::json::Json args) {
  std::promise<tv::Result<std::string>> answered;
  auto text = answered.get_future();
  tv::lib::PageCall c{name, std::move(args), tv::lib::Reply([&answered](tv::Result<tv::json::OJson> r) {
                        if (!r) return answered.set_value(std::move(r).take_error());
                        std::string out = "{\"ok\":";
                        tv::json::dump_into(out, *r);
                        out += '}';
                        answered.set_value(std::move(out));
                      })};
  tv::lib::route_call(std::move(c), services);
  return text.get();
}

struct Pair {
  std::vector<double> ours, raw;
};
std::map<std::string, Pair> pairs;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Each iteration reads once through the dispatcher and once with the raw
// client, taking turns at going first, so both see the same load on the
// machine. Both are rated by the configuration's size: the ratio is one of
// times on the same stream.
template <class Ours, class Raw>
void side_by_side(benchmark::State& state, const std::string& name, Ours ours, Raw raw) {
  Pair& p = pairs[name];
  int turn = 0;
  for (auto _ : state) {
    double a = 0, b = 0;
    std::size_t got_a = 0, got_b = 0;
    if (turn++ % 2 == 0) {
      got_a = ours(a);
      got_b = raw(b);
    } else {
      got_b = raw(b);
      got_a = ours(a);
    }
    if (got_a < kBytes || got_b < kBytes) {
      state.SkipWithError("short read");
      return;
    }
    p.ours.push_back(a);
    p.raw.push_back(b);
    state.SetIterationTime(a);
  }
  state.SetBytesProcessed(static_cast<int64_t>(kBytes) * state.iterations());
  state.counters["MB/s"] = kBytes / 1e6 / median(p.ours);
  state.counters["raw MB/s"] = kBytes / 1e6 / median(p.raw);
  state.counters["ratio %"] = 100.0 * median(p.raw) / median(p.ours);
}

// Connects through the dispatcher (not timed), then times one read.
std::size_t dispatcher_read(tv::json::Json transport, double& seconds) {
  CountingHandle handle;
  tv::session::AppState state;
  tv::lib::Services services{handle, &state};
  const std::string user = transport["kind"] == "ssh" ? peers().account : "admin";
  tv::json::Json req = {{"transport", transport}, {"dialect", "cisco-cbs"}, {"user", user}, {"password", kPassword}};
  auto connected = call(services, "connect", {{"req", req}});
  if (!connected) {
    std::cerr << "connect: " << connected.error() << "\n";
    return 0;
  }
  auto start = Clock::now();
  auto answer = call(services, "read_running_config", tv::json::Json::object());
  seconds = std::chrono::duration<double>(Clock::now() - start).count();
  benchmark::DoNotOptimize(handle.bytes.load());
  if (!answer) std::cerr << "read: " << answer.error() << "\n";
  auto gone = state.close_current();
  if (gone) tv::session::wait_closed(*gone, Clock::now() + std::chrono::seconds(5));
  return answer ? answer->size() : 0;
}

// A raw client with both ends piped: once it shows the prompt, the command
// goes in and the clock runs until the prompt after the output.
std::size_t raw_read(std::vector<std::string> argv, const std::string& line_end, double& seconds) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return 0;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 2);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  std::string seen;
  std::vector<char> buf(1 << 16);
  auto read_until = [&](std::size_t at_least, std::chrono::seconds limit) {
    auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      if (seen.size() >= at_least && seen.size() >= kPrompt.size() &&
          seen.compare(seen.size() - kPrompt.size(), kPrompt.size(), kPrompt) == 0)
        return true;
      pollfd p{out[0], POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      ssize_t n = ::read(out[0], buf.data(), buf.size());
      if (n <= 0) return false;
      seen.append(buf.data(), static_cast<std::size_t>(n));
    }
    return false;
  };
  std::size_t got = 0;
  if (read_until(0, std::chrono::seconds(30))) {
    const std::size_t before = seen.size();
    const std::string command = kCommand + line_end;
    auto start = Clock::now();
    if (::write(in[1], command.data(), command.size()) == static_cast<ssize_t>(command.size()) &&
        read_until(before + kBytes, std::chrono::seconds(120))) {
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
      got = seen.size() - before;
    }
  }
  ::close(in[1]);
  ::close(out[0]);
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  return got;
}

void BM_Telnet(benchmark::State& state) {
  side_by_side(
      state, "telnet",
      [](double& s) {
        return dispatcher_read({{"kind", "telnet"}, {"host", "127.0.0.1"}, {"port", peers().telnet_port}}, s);
      },
      [](double& s) { return raw_read({"nc", "127.0.0.1", std::to_string(peers().telnet_port)}, "\r\n", s); });
}

void BM_Ssh(benchmark::State& state) {
  if (!peers().skip_ssh.empty()) return state.SkipWithError(peers().skip_ssh.c_str());
  side_by_side(
      state, "ssh",
      [](double& s) {
        return dispatcher_read({{"kind", "ssh"}, {"host", "127.0.0.1"}, {"port", peers().ssh_port}}, s);
      },
      [](double& s) {
        auto& p = peers();
        return raw_read({"ssh", "-tt", "-q", "-F", "none", "-i", (p.dir / "client").string(), "-o",
                         "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes",
                         "-p", std::to_string(p.ssh_port), p.account + "@127.0.0.1"},
                        "\r", s);
      });
}

BENCHMARK(BM_Telnet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_Ssh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Medians of the iterations; the ratio is the raw client's time over ours.
  auto show = [](const char* name, const char* ours, const char* raw) {
    if (!pairs.count(name) || pairs[name].ours.empty()) return;
    const auto& p = pairs[name];
    std::printf("%-7s %-20s %8.1f MB/s   %-8s %8.1f MB/s   ratio %.0f%%\n", name, ours, kBytes / 1e6 / median(p.ours),
                raw, kBytes / 1e6 / median(p.raw), 100.0 * median(p.raw) / median(p.ours));
  };
  show("telnet", "read_running_config", "nc");
  show("ssh", "read_running_config", "ssh");
  return 0;
}
