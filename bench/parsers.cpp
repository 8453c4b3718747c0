// Show-output parsers on outputs as large as a big switch stack prints.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "apply/fake_port.hpp"
#include "drivers/command_set.hpp"
#include "drivers/parse_mac.hpp"
#include "drivers/parse_multicast.hpp"
#include "drivers/parse_port_config.hpp"
#include "drivers/reads.hpp"

namespace {

using namespace tv::drivers;

// Two lowercase hex digits of the low byte. For example, 300 & 255 = 44 gives "2c".
std::string hex2(unsigned v) {
  char b[3];
  std::snprintf(b, sizeof b, "%02x", v & 255);
  return b;
}

// Builds a header plus one row per line. VLANs cycle through 1..4000, ports through gi1/0/1..48,
// and the middle three MAC bytes come from i, so rows up to 2^24 have distinct addresses. Rows end
// in \r\n, as a terminal sends them.
std::string mac_table(int lines) {
  std::string s = "Aging time is 300 sec\n\n    Vlan          Mac Address         Port       Type\n"
                  "------------ --------------------- ---------- ----------\n";
  for (int i = 0; i < lines; ++i) {
    s += "    " + std::to_string(1 + i % 4000) + "        00:1d:" + hex2(i >> 16) + ":" + hex2(i >> 8) + ":" +
         hex2(i) + ":86      gi1/0/" + std::to_string(1 + i % 48) + "      dynamic\r\n";
  }
  return s;
}

// Group addresses take the low 24 bits of i. For example, i = 300 gives 239.0.1.44. VLANs cycle
// through 1..20, and each group lists two ports seven apart.
std::string multicast_table(int groups) {
  std::string s = "Vlan   IP Address       Querier Ports\n---- ----------------- ------- ----------\n";
  for (int i = 0; i < groups; ++i)
    s += std::to_string(1 + i % 20) + "    239." + std::to_string((i >> 16) & 255) + "." +
         std::to_string((i >> 8) & 255) + "." + std::to_string(i & 255) + "   Yes   gi1/0/" +
         std::to_string(1 + i % 48) + ",gi1/0/" + std::to_string(1 + (i + 7) % 48) + "\n";
  return s;
}

// Starts with a header and 199 vlan name lines. Interface blocks are then added until the text
// reaches bytes, so it can overshoot by one block. unit is 1 + (i / 48) % 8, so interface names
// repeat after 384 blocks. Every third block is a trunk and the rest are access ports.
std::string running_config(std::size_t bytes) {
  std::string s = "config-file-header\nhostname core\n";
  for (int v = 1; v < 200; ++v) s += "vlan name " + std::to_string(v) + " \"Net " + std::to_string(v) + "\"\n";
  for (int i = 0; s.size() < bytes; ++i) {
    int unit = 1 + i / 48 % 8, port = 1 + i % 48;
    s += "interface GigabitEthernet" + std::to_string(unit) + "/0/" + std::to_string(port) + "\n";
    s += " description \"Stage box " + std::to_string(i) + "\"\n";
    if (i % 3 == 0) {
      s += " switchport mode trunk\n switchport trunk native vlan 10\n";
      s += " switchport trunk allowed vlan add 20-40,100,200-220\n";
    } else {
      s += " switchport access vlan " + std::to_string(1 + i % 200) + "\n";
    }
    s += " qos trust dscp\n spanning-tree portfast\n!\n";
  }
  return s;
}

void BM_MacTable100k(benchmark::State& state) {
  const std::string text = mac_table(100000);
  // DoNotOptimize keeps the parse result from being discarded. The generated text is built once,
  // outside the timed loop.
  for (auto _ : state) benchmark::DoNotOptimize(parse_mac_table(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_MacTable100k)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Multicast5000(benchmark::State& state) {
  const std::string text = multicast_table(5000);
  // Only time is reported here, with no byte rate.
  for (auto _ : state) benchmark::DoNotOptimize(parse_multicast_groups(text));
}
BENCHMARK(BM_Multicast5000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_RunningConfig2MB(benchmark::State& state) {
  // 2 << 20 is 2,097,152 bytes.
  const std::string text = running_config(2 << 20);
  // Parsed with an empty port listing.
  for (auto _ : state) benchmark::DoNotOptimize(parse_port_config({}, text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_RunningConfig2MB)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A short configuration whose one heading and one VLAN line multiply out to
// 4096 ports of 4094 VLANs each, read with a 28-port listing.
void BM_WideRangeLongVlanList(benchmark::State& state) {
  std::string pieces;
  // Sixteen copies of "1-4094" joined by commas.
  for (int i = 0; i < 16; ++i) pieces += (i ? "," : "") + std::string("1-4094");
  // The heading names ports 1 to 4096.
  const std::string text = "interface gi1/0/1-4096\n switchport trunk allowed vlan " + pieces + "\n";
  std::vector<std::string> names;
  for (int i = 1; i <= 28; ++i) names.push_back("gi1/0/" + std::to_string(i));
  for (auto _ : state) benchmark::DoNotOptimize(parse_port_config(names, text));
}
BENCHMARK(BM_WideRangeLongVlanList)->Unit(benchmark::kMillisecond);

// What one `read_port_config` of a switch whose port listing reads as empty
// costs, up to the answer's JSON text: run in a child process so that its
// peak memory is its own.
struct ReadCost {
  // Travels from the child to the parent as raw bytes through a pipe, so it must stay trivially
  // copyable: a std::string member would not survive the copy.
  double seconds = 0;
  double peak_mb = 0;
  double answer_mb = 0;
  std::size_t ports = 0;
  bool ok = false;
};

ReadCost read_in_child(const std::string& config) {
  int fds[2];
  ReadCost cost;
  // If pipe fails, the returned cost is all defaults, with ok false.
  if (::pipe(fds) != 0) return cost;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    tv::testing::FakePort port;
    const auto& commands = dialect_commands(port.dialect());
    // An empty answer to the interfaces command is what makes the port listing read as empty.
    port.answers[std::string(commands.interfaces)] = "";
    port.answers[std::string(commands.running_config)] = config;
    auto start = std::chrono::steady_clock::now();
    auto r = read_port_config(port);
    // The answer is serialized inside the timed span, so its JSON text counts toward both the time
    // and the peak memory.
    std::string answer = r ? to_json(*r).dump() : std::string();
    ReadCost c;
    c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    c.answer_mb = answer.size() / 1e6;
    c.ports = r ? r->ports.size() : 0;
    c.ok = r.ok();
    // The exit code tells the parent whether the whole struct was written. _exit skips atexit
    // handlers and static destructors in the child.
    ssize_t n = ::write(fds[1], &c, sizeof c);
    ::_exit(n == sizeof c ? 0 : 1);
  }
  ::close(fds[1]);
  // got is true only if the child delivered the whole struct in one read.
  bool got = ::read(fds[0], &cost, sizeof cost) == sizeof cost;
  ::close(fds[0]);
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  // Success needs all four: a full read, the child's own ok, a normal exit, and exit code 0.
  cost.ok = got && cost.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // On Linux ru_maxrss is in kilobytes, so 204,800 gives 200 MB.
  cost.peak_mb = usage.ru_maxrss / 1024.0;
  return cost;
}

// Forks a fresh child for each iteration. Only the child's measured read time is reported, not the
// fork or pipe overhead. The printed figures are from the last iteration.
void run_read(benchmark::State& state, const char* shape, const std::string& config) {
  ReadCost last;
  for (auto _ : state) {
    last = read_in_child(config);
    if (!last.ok) return state.SkipWithError("the read failed");
    state.SetIterationTime(last.seconds);
  }
  std::printf("%s: %zu bytes of configuration, %zu ports, %.2f s, peak %.0f MB, answer %.1f MB\n",
              shape, config.size(), last.ports, last.seconds, last.peak_mb, last.answer_mb);
  // The figures are printed first, so a shape that exceeds max_read_ports still shows its cost
  // before the run is marked as failed.
  if (last.ports > max_read_ports) return state.SkipWithError("more ports than one read may name");
  state.counters["ports"] = static_cast<double>(last.ports);
  state.counters["peak MB"] = last.peak_mb;
  state.counters["answer MB"] = last.answer_mb;
}

// Many short headings of one full range each: the bound holds for the read,
// not only per heading.
void BM_ReadHeadingsAddUp(benchmark::State& state) {
  std::string config;
  // 300 headings of 4096 ports each name 1,228,800 ports in total.
  for (int k = 1; k <= 300; ++k) config += "interface gi1/" + std::to_string(k) + "/1-4096\n shutdown\n";
  run_read(state, "300 headings", config);
}
// Three iterations, each a separate child process, timed manually.
BENCHMARK(BM_ReadHeadingsAddUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Two full-range headings, each with every VLAN allowed.
void BM_ReadTwoWideTrunks(benchmark::State& state) {
  std::string config;
  // Two headings of 4096 ports, each trunk allowing 4094 VLANs.
  for (int k = 1; k <= 2; ++k)
    config += "interface gi1/" + std::to_string(k) + "/1-4096\n switchport trunk allowed vlan 1-4094\n";
  run_read(state, "two wide trunks", config);
}
BENCHMARK(BM_ReadTwoWideTrunks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
