#pragma once
// A recording output sink and a connect helper over the fake switch.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "session/connect.hpp"
#include "session/fake_switch_harness.hpp"

namespace tv::testing {

class RecordingSink {
 public:
  session::OutputSink sink() {
    return [this](const std::optional<std::string>& text) {
      std::lock_guard lock(mu_);
      if (text)
        data_ += *text;
      else
        ++closed_;
      cv_.notify_all();
    };
  }
  int closed() {
    std::lock_guard lock(mu_);
    return closed_;
  }
  std::string data() {
    std::lock_guard lock(mu_);
    return data_;
  }
  bool wait_closed(std::chrono::milliseconds within = std::chrono::seconds(5)) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, within, [&] { return closed_ > 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::string data_;
  int closed_ = 0;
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

inline std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
    ++n;
  return n;
}

}  // namespace tv::testing
