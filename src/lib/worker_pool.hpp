#pragma once
// The threads that run asynchronous commands. A command may wait a long time
// on the switch, so a job never queues behind a busy worker: when no worker
// is idle a new one starts. Idle workers are kept for reuse.

#include <functional>

namespace tv::lib {

// Runs job on a worker thread. The pool is created on first use and lives
// until the process ends; its threads never block the process from exiting.
// An exception out of a job is dropped there: the worker goes on.
void run_async(std::function<void()> job);

}  // namespace tv::lib
