/*
 * Starts the application. The application context is built on a separate thread with an 8 MiB
 * stack and joined before anything else uses it, so it is complete when the shell builder runs.
 * The builder gets the shared session state, three plugins and the page-command handler, and then
 * runs with that context. A failure to build the context ends the process with status 101.
 */
#include "app/run.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "context/app_context.hpp"
#include "lib/dispatcher.hpp"
#include "session/session.hpp"
#include "shell/shell.hpp"

namespace tv::app {

namespace {

// The stack size named in the thread-creation error message below.
constexpr std::size_t kContextStack = 8 * 1024 * 1024;

struct ContextJob {
  // Stays empty if the thread body never assigned it; the join check then reports "no result".
  std::optional<Result<context::AppContext>> result;
};

void* build_app_context_thunk(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  job->result = context::build_app_context();
  return nullptr;
}

// std::thread cannot choose its stack size, hence pthreads.
context::AppContext build_context_on_thread() {
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, build_app_context_thunk, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0)
    shell::fatal(std::string("could not create a thread with an 8 MiB stack: ") + std::strerror(rc));
  rc = pthread_join(thread, nullptr);
  if (rc != 0)
    shell::fatal(std::string("waiting for the context thread failed: ") + std::strerror(rc));
  if (!job.result || !*job.result) {
    std::fprintf(stderr, "tessavane: building the application context failed: %s\n",
                 job.result ? job.result->error().c_str() : "no result");
    std::fflush(stderr);
    // _Exit ends the process without destructors or atexit handlers, so stderr is flushed first to
    // keep the message.
    std::_Exit(101);
  }
  return std::move(*job.result).value();
}

}  // namespace

void run() {
  shell::Builder builder;
  builder.state().manage(std::make_shared<session::AppState>());
  builder.plugin(shell::opener_plugin());
  builder.plugin(shell::dialog_plugin());
  builder.plugin(shell::updater_plugin());
  builder.invoke_handler([](lib::PageCall&& call, lib::AppHandle& handle, const shell::StateStore& state) {
    // Lent to every command for the life of the process.
    static lib::Services services{handle, state.get<session::AppState>()};
    return lib::invoke_handler(std::move(call), services);
  });
  builder.run(build_context_on_thread());
}

}  // namespace tv::app
