#include "lib/worker_pool.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace tv::lib {

namespace {

class Pool {
 public:
  void post(std::function<void()> job) {
    std::unique_lock lock(mu_);
    jobs_.push_back(std::move(job));
    // Every queued job needs a thread that is waiting for it.
    if (jobs_.size() <= idle_) {
      cv_.notify_one();
      return;
    }
    lock.unlock();
    try {
      std::thread([this] { work(); }).detach();
    } catch (const std::system_error&) {
      // No thread to be had now: the job stays queued for the next worker
      // that finishes one, or the next one started.
    }
  }

 private:
  static constexpr std::size_t kMaxIdle = 4;

  void work() {
    std::unique_lock lock(mu_);
    for (;;) {
      while (jobs_.empty()) {
        if (idle_ >= kMaxIdle) return;
        ++idle_;
        cv_.wait(lock);
        --idle_;
      }
      {
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        try {
          job();
        } catch (...) {
          // A job answers its own failures; one that throws all the same
          // (out of memory while answering) must not end the process, and
          // the worker goes on with the next.
        }
      }
      lock.lock();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  std::size_t idle_ = 0;
};

}  // namespace

void run_async(std::function<void()> job) {
  // Never destroyed: detached workers may still be using it at exit.
  static Pool* pool = new Pool;
  pool->post(std::move(job));
}

}  // namespace tv::lib
