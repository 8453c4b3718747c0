#pragma once
// Calling the dispatcher from tests: a reply that fills a future, and a
// handle that records events.

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "lib/app_handle.hpp"
#include "lib/dispatcher.hpp"
#include "session/session.hpp"

namespace tv::testing {

class RecordingHandle : public lib::AppHandle {
 public:
  explicit RecordingHandle(std::filesystem::path dir = {}) : dir_(std::move(dir)) {}
  // A session's output pump holds the handle by reference and may still be
  // emitting its last chunks or "session-closed" after the test disconnected;
  // the handle must outlive every such thread.
  ~RecordingHandle() override { session::wait_all_pumps_ended(session::Clock::now() + std::chrono::seconds(10)); }
  void emit(std::string_view event, const json::OJson& payload) override {
    std::lock_guard lock(mu_);
    events_.emplace_back(std::string(event), payload);
  }
  std::filesystem::path data_dir() const override { return dir_; }
  std::vector<std::pair<std::string, json::OJson>> events() const {
    std::lock_guard lock(mu_);
    return events_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::pair<std::string, json::OJson>> events_;
  std::filesystem::path dir_;
};

struct CallOutcome {
  bool recognised = false;
  bool answered = false;
  Result<json::OJson> result = Error{"no answer"};
};

// The lines a switch was sent: what it read, cut at each CR.
inline std::vector<std::string> split_at_cr(const std::string& bytes) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : bytes) {
    if (c == '\r') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// Calls a command and waits (up to `wait`) for its answer.
inline CallOutcome call(lib::Services& services, std::string name, json::Json args,
                        std::chrono::milliseconds wait = std::chrono::seconds(30)) {
  auto promise = std::make_shared<std::promise<Result<json::OJson>>>();
  auto future = promise->get_future();
  lib::PageCall c{std::move(name), std::move(args),
                  lib::Reply([promise](Result<json::OJson> r) { promise->set_value(std::move(r)); })};
  CallOutcome out;
  out.recognised = lib::invoke_handler(std::move(c), services);
  if (out.recognised && future.wait_for(wait) == std::future_status::ready) {
    out.answered = true;
    out.result = future.get();
  }
  return out;
}

}  // namespace tv::testing
