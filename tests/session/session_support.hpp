#pragma once
// A recording output sink and a connect helper over the fake switch.

#include <chrono>
#include <memory>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "session/connect.hpp"
#include "session/fake_switch_harness.hpp"

namespace tv::testing {

// Shares its record with the sink it hands out, so a pump that outlives a
// test still writes somewhere valid.
class RecordingSink {
 public:
  session::OutputSink sink() {
    return [st = st_](const std::optional<std::string>& text) {
      std::lock_guard lock(st->mu);
      if (text)
        st->data += *text;
      else
        ++st->closed;
      st->cv.notify_all();
    };
  }
  int closed() {
    std::lock_guard lock(st_->mu);
    return st_->closed;
  }
  std::string data() {
    std::lock_guard lock(st_->mu);
    return st_->data;
  }
  bool wait_closed(std::chrono::milliseconds within = std::chrono::seconds(5)) {
    std::unique_lock lock(st_->mu);
    return st_->cv.wait_for(lock, within, [&] { return st_->closed > 0; });
  }
  // Until the output holds `text`; the limit is reached only by a switch
  // that never prints it.
  bool wait_data(const std::string& text,
                 std::chrono::milliseconds within = std::chrono::seconds(20)) {
    std::unique_lock lock(st_->mu);
    return st_->cv.wait_for(lock, within,
                            [&] { return st_->data.find(text) != std::string::npos; });
  }

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    std::string data;
    int closed = 0;
  };
  std::shared_ptr<State> st_ = std::make_shared<State>();
};

inline session::ConnectRequest serial_request(const FakeSwitch& sw,
                                              config::Dialect d = config::Dialect::cisco_cbs) {
  session::ConnectRequest r;
  r.transport.kind = transport::TransportKind::serial;
  r.transport.port = sw.path();
  r.transport.baud = 9600;
  r.dialect = d;
  r.user = "admin";
  r.password = "secret";
  return r;
}

// Short waits so that failing logins end quickly.
inline session::ConnectOptions quick_options() {
  session::ConnectOptions o;
  o.login.timeout = std::chrono::milliseconds(3000);
  o.login.quiet = std::chrono::milliseconds(100);
  o.login.nudge_interval = std::chrono::milliseconds(300);
  o.login.pre_command_timeout = std::chrono::milliseconds(3000);
  return o;
}

// The pumps are detached and disconnect does not wait for them. Once every
// pump of the process has ended, no sink hears from one again, so a check
// that a sink was told something only once belongs after this.
inline bool pumps_ended() {
  return session::wait_all_pumps_ended(session::Clock::now() + std::chrono::seconds(20));
}

// The fake's flood line `n` (from 1) of the flood labelled `label` (the
// command, or "the login"): exactly 64 bytes.
inline std::string flood_line(std::size_t n, const std::string& label) {
  char number[16];
  std::snprintf(number, sizeof number, "%09zu", n);
  std::string line = number + (" flood line of " + label + " ") + std::string(64, '.');
  line.resize(62);
  return line + "\r\n";
}

inline std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
    ++n;
  return n;
}

}  // namespace tv::testing
