// The preview render of a large document: 4094 VLANs with names, addresses
// and IGMP, 64 DHCP pools and 500 port rows using profiles. The page calls
// it after every pause in editing, on the main thread, so it must stay short.

#include <benchmark/benchmark.h>

#include <string>

#include "config/net_config.hpp"
#include "config/render.hpp"
#include "lib/commands.hpp"
#include "lib/dispatcher.hpp"
#include "lib/test_support.hpp"

namespace {

using tv::json::Json;

// The high bits of id go in the second octet and the low byte in the third. For example, 300 gives
// "10.1.44", and 4094 gives "10.15.254".
std::string subnet(int id) { return "10." + std::to_string(id >> 8) + "." + std::to_string(id & 255); }

std::string large_document() {
  std::string doc = R"({"schema": "network-tool/config@1", "device": {"hostname": "core-sw1"},
    "global": {"ipRouting": true, "igmpSnooping": true, "defaultGateway": "10.0.1.254"}, "vlans": [)";
  for (int id = 1; id <= 4094; ++id) {
    if (id > 1) doc += ",";
    // Every VLAN gets its own /24 at subnet(id).1, with snooping, querier and immediate leave all
    // on.
    doc += R"({"id": )" + std::to_string(id) + R"(, "name": "Zone )" + std::to_string(id) + R"(", "ip": ")" +
           subnet(id) + R"(.1/24", "igmp": {"snooping": true, "querier": true, "immediateLeave": true}})";
  }
  doc += R"(], "portProfiles": {
    "dante": {"mode": "access", "vlan": 20, "qosTrust": true, "description": "Dante device"},
    "video": {"mode": "access", "vlan": 30, "description": "Video encoder"},
    "uplink": {"mode": "trunk", "nativeVlan": 1, "tagged": [20, 21, 22, 30, 40, 41], "description": "Uplink"},
    "spare": {"shutdown": true, "description": "Spare"}}, "ports": [)";
  const char* profiles[] = {"dante", "video", "uplink", "spare"};
  // Builds 500 rows over ten units of 50 ports. The profiles cycle through all four, and the 72
  // rows with i % 7 == 0 also get a description.
  for (int i = 0; i < 500; ++i) {
    if (i) doc += ",";
    const int unit = i / 50 + 1, port = i % 50 + 1;
    doc += R"({"range": "gi)" + std::to_string(unit) + "/0/" + std::to_string(port) + R"(", "profile": ")" +
           profiles[i % 4] + "\"";
    if (i % 7 == 0) doc += R"(, "description": "Row )" + std::to_string(i) + "\"";
    doc += "}";
  }
  doc += R"(], "dhcp": {"server": true, "pools": [)";
  for (int i = 0; i < 64; ++i) {
    if (i) doc += ",";
    // Pools use subnet(100 + i * 60), so they run from 10.0.100 up to 10.15.40 for i = 63, with no
    // two the same.
    const std::string net = subnet(100 + i * 60);
    doc += R"({"name": "pool)" + std::to_string(i) + R"(", "network": ")" + net + R"(.0/24", "start": ")" + net +
           R"(.100", "end": ")" + net + R"(.200", "gateway": ")" + net + R"(.1", "dns": ["10.0.1.53", "10.0.2.53"],
           "domain": "av.local", "leaseDays": 1})";
  }
  doc += R"(]}, "access": {"ssh": true, "telnet": false}})";
  return doc;
}

// Built once and kept, so building the document never falls inside a timed loop.
const std::string& args_text() {
  static const std::string text =
      R"({"dialect": "cisco-cbs", "save": true, "config": )" + large_document() + "}";
  return text;
}

// handle is declared before services, so it is constructed first and is ready when services binds
// to it.
struct Dispatcher {
  tv::testing::RecordingHandle handle;
  tv::lib::Services services{handle};

  std::size_t render(Json args) {
    std::size_t size = 0;
    // The reply records the number of rendered lines. size stays 0 unless the reply runs before
    // invoke_handler returns.
    tv::lib::PageCall call{"render_config", std::move(args), tv::lib::Reply([&size](tv::Result<tv::json::OJson> r) {
                             // An error result throws out of the benchmark instead of being
                             // counted as a render.
                             if (!r.ok()) throw std::runtime_error(r.error());
                             size = (*r)["lines"].size();
                           })};
    tv::lib::invoke_handler(std::move(call), services);
    return size;
  }
};

// What the page's call costs once its JSON text has arrived.
void BM_RenderConfigFromText(benchmark::State& state) {
  Dispatcher d;
  const auto& text = args_text();
  std::size_t lines = 0;
  for (auto _ : state) {
    // The text is parsed inside the loop, so this timing covers both the JSON parse and the
    // dispatch.
    lines = d.render(Json::parse(text));
    benchmark::DoNotOptimize(lines);
  }
  // Taken from the last iteration.
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["jsonKiB"] = static_cast<double>(text.size()) / 1024.0;
}

// The command alone: decoding, rendering and the result record.
void BM_RenderConfigCommand(benchmark::State& state) {
  Dispatcher d;
  // Parsed once, so only the command itself is timed.
  const Json args = Json::parse(args_text());
  for (auto _ : state) {
    auto r = tv::lib::cmd_render_config(args, d.services);
    benchmark::DoNotOptimize(r);
  }
}

void BM_ParseJsonText(benchmark::State& state) {
  for (auto _ : state) {
    auto v = Json::parse(args_text());
    benchmark::DoNotOptimize(v);
  }
}

void BM_DecodeDocument(benchmark::State& state) {
  const Json args = Json::parse(args_text());
  for (auto _ : state) {
    auto c = tv::config::parse_net_config(args["config"]);
    benchmark::DoNotOptimize(c);
  }
}

void BM_RenderLines(benchmark::State& state) {
  // Parsing and decoding happen before the loop, so only line rendering is timed.
  const auto config = tv::config::parse_net_config(Json::parse(args_text())["config"]);
  for (auto _ : state) {
    auto out = tv::config::render_lines(*config, tv::config::Dialect::cisco_cbs);
    benchmark::DoNotOptimize(out);
  }
}

// Nine repetitions per benchmark, with only mean, median and spread reported.
BENCHMARK(BM_RenderConfigFromText)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_RenderConfigCommand)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_ParseJsonText)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_DecodeDocument)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_RenderLines)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
