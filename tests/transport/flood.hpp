#pragma once
// The flood cases: a peer writes a known pattern as fast as the transport
// takes it while the test reads none of the output, then all of it. A
// transport that keeps reading lets the peer write far past its budget.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "transport/transport.hpp"

namespace tv::testing {

// Numbered lines of 16 bytes: a byte lost, doubled or moved shows.
inline std::string flood_pattern(std::size_t size) {
  std::string out;
  out.reserve(size + 16);
  char line[17];
  for (std::size_t i = 0; out.size() < size; ++i) {
    std::snprintf(line, sizeof line, "%015zu\n", i);
    out.append(line, 16);
  }
  out.resize(size);
  return out;
}

// Where `got` first differs from `want`; empty when they are the same.
inline std::string difference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return "got " + std::to_string(got.size()) + " bytes, want " + std::to_string(want.size()) +
         "; first difference at " + std::to_string(i) + ": \"" + got.substr(i, 40) + "\" instead of \"" +
         want.substr(i, 40) + "\"";
}

// How far a flooding peer has come.
struct FloodProgress {
  std::atomic<std::size_t> written{0};
  std::atomic<bool> finished{false};
};

// Bytes a kernel may hold for one TCP connection on the way: the most the
// receiver's buffer may grow to.
inline std::size_t tcp_receive_buffer_max() {
  std::ifstream f("/proc/sys/net/ipv4/tcp_rmem");
  std::size_t lo = 0, def = 0, hi = 0;
  f >> lo >> def >> hi;
  return hi ? hi : std::size_t{32} << 20;
}

// Waits until the peer is held back: once it has written the budget, it
// writes nothing more for a while. Returns early, with what it wrote, once
// it has written past `bound` or has finished; a held-back peer does
// neither. A pause of the peer under load only ends the wait sooner.
inline std::size_t wait_until_held_back(const std::function<std::size_t()>& written,
                                        const std::function<bool()>& finished, std::size_t bound) {
  using namespace std::chrono_literals;
  const auto give_up = std::chrono::steady_clock::now() + 120s;
  std::size_t last = written();
  auto since = std::chrono::steady_clock::now();
  for (;;) {
    std::this_thread::sleep_for(20ms);
    const std::size_t now = written();
    const auto t = std::chrono::steady_clock::now();
    if (now > bound || finished() || t > give_up) return now;
    if (now != last || now < transport::output_queue_budget) {
      last = now;
      since = t;
    } else if (t - since >= 1s) {
      return now;
    }
  }
}

inline std::size_t wait_until_held_back(const FloodProgress& p, std::size_t bound) {
  return wait_until_held_back([&] { return p.written.load(); }, [&] { return p.finished.load(); }, bound);
}

}  // namespace tv::testing
