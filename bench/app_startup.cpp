// From exec of the application to the first page call answered, and the
// memory of the application with its web processes once the page is up.
// Runs the test build under its own Xvfb.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// The app's environment is copied from environ, minus its display variables, so the child sees
// only the Xvfb display chosen here.
extern char** environ;

namespace {

#ifdef TV_APP_BINARY

// One Xvfb for the whole run; it learns its display number itself.
std::string display() {
  // The static lambda runs once per process, on first call. A failure caches the empty string, so
  // every later benchmark skips without trying to start Xvfb again.
  static std::string name = [] {
    int fds[2];
    if (pipe(fds) != 0) return std::string();
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      // With -displayfd, Xvfb picks a free display itself and writes its number, then a newline,
      // to the given descriptor once it is ready.
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24",
             "-nolisten", "tcp", static_cast<char*>(nullptr));
      // If exec fails, the child exits and its write end closes. The parent's read then returns 0
      // and the result is empty.
      _exit(127);
    }
    close(fds[1]);
    char buf[32] = {};
    pollfd p{fds[0], POLLIN, 0};
    // Waits up to 20 s for the number. A timeout or a poll error leaves n at -1.
    ssize_t n = poll(&p, 1, 20000) > 0 ? read(fds[0], buf, sizeof buf - 1) : -1;
    close(fds[0]);
    if (n <= 0) return std::string();
    // The pid goes into a static because atexit takes a plain function pointer, so the lambda must
    // not capture.
    static pid_t xvfb = pid;
    std::atexit([] { kill(xvfb, SIGTERM); });
    // Keeps the text before the first newline, e.g. "99\n" gives ":99".
    return ":" + std::string(buf, std::strcspn(buf, "\n"));
  }();
  return name;
}

// The process and every descendant (the web and network processes).
std::vector<pid_t> family(pid_t root) {
  // A snapshot of every process's parent, taken once, before the tree is walked.
  std::map<pid_t, pid_t> parent;
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      // Non-numeric entries such as "self" give 0 and are skipped.
      pid_t pid = std::atoi(e->d_name);
      if (pid <= 0) continue;
      std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
      std::string line;
      std::getline(stat, line);
      // The command name in parentheses may itself contain spaces or ')', so the last ')' is used.
      // The "+ 2" skips ") " and lands on the state letter, which the parent pid follows.
      auto close_paren = line.rfind(')');
      // A process that ended between readdir and the open gives an empty line and is left out.
      if (close_paren == std::string::npos) continue;
      std::istringstream rest(line.substr(close_paren + 2));
      char state;
      pid_t ppid;
      rest >> state >> ppid;
      parent[pid] = ppid;
    }
    closedir(d);
  }
  // Breadth-first walk over a growing vector, hence the index rather than iterators. Example: root
  // 100 with child 101, whose child is 102: i=0 adds 101, then i=1 adds 102.
  std::vector<pid_t> out{root};
  for (std::size_t i = 0; i < out.size(); ++i)
    for (const auto& [pid, pp] : parent)
      if (pp == out[i]) out.push_back(pid);
  return out;
}

// Kilobytes of one field of /proc/PID/smaps_rollup ("Rss:", "Pss:").
long rollup_kb(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long value = 0;
  // Lines read "Key: value kB", so the key compared still ends in its colon.
  while (in >> key) {
    if (key == field) {
      in >> value;
      return value;
    }
    // Drops the rest of the line so the next word read is the next key. A missing field or an
    // unreadable file gives 0.
    in.ignore(1 << 12, '\n');
  }
  return 0;
}

void BM_StartupToFirstAnsweredCall(benchmark::State& state, const char* binary) {
  const std::string disp = display();
  if (disp.empty()) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  // Each iteration starts a fresh application process.
  for (auto _ : state) {
    int out[2];
    if (pipe(out) != 0) {
      state.SkipWithError("pipe");
      return;
    }
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0)
        env_text.emplace_back(*e);
    env_text.push_back("DISPLAY=" + disp);
    std::vector<char*> envp;
    // envp points into env_text's strings, so env_text must outlive the posix_spawn call.
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // Only the parent keeps the read end, so EOF arrives once every writer has closed stdout.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string bin = binary;
    char probe[] = "--startup-probe";
    char* argv[] = {bin.data(), probe, nullptr};

    // The clock starts before the spawn, so process creation counts in the measured time.
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    int rc = posix_spawn(&pid, bin.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // Closing the parent's write end lets read return 0 when the child's side closes, instead of
    // blocking.
    close(out[1]);
    if (rc != 0) {
      close(out[0]);
      state.SkipWithError("cannot start the application");
      return;
    }
    std::string got;
    auto deadline = start + std::chrono::seconds(60);
    while (got.find("probe-answered\n") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      pollfd p{out[0], POLLIN, 0};
      // A 1 s poll timeout rechecks the 60 s deadline even when the child writes nothing.
      if (poll(&p, 1, 1000) <= 0) continue;
      char buf[256];
      ssize_t n = read(out[0], buf, sizeof buf);
      // EOF or a read error ends the wait early; ok then depends only on whether the marker
      // already arrived.
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    auto answered = std::chrono::steady_clock::now();
    // The marker is searched in all accumulated output, so it still matches when split across
    // reads.
    bool ok = got.find("probe-answered\n") != std::string::npos;
    if (ok) {
      // Let the page settle before reading memory.
      usleep(500 * 1000);
      long rss = 0, pss = 0;
      // Sums over the app and all its descendants. Rss counts shared pages in every process, while
      // Pss splits them among sharers.
      for (pid_t p : family(pid)) {
        rss += rollup_kb(p, "Rss:");
        pss += rollup_kb(p, "Pss:");
      }
      state.counters["rss_MB"] = static_cast<double>(rss) / 1024.0;
      state.counters["pss_MB"] = static_cast<double>(pss) / 1024.0;
      state.counters["processes"] = static_cast<double>(family(pid).size());
      // Time is reported only on success; with UseManualTime this is the figure the benchmark
      // records.
      state.SetIterationTime(std::chrono::duration<double>(answered - start).count());
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(out[0]);
    // The error is raised only after the child is reaped and the pipe closed.
    if (!ok) {
      state.SkipWithError("the page's first call was not answered within 60 s");
      return;
    }
  }
}
// The page as shipped, and the empty frame it grew from, side by side.
BENCHMARK_CAPTURE(BM_StartupToFirstAnsweredCall, full_page, TV_APP_BINARY)
    ->Iterations(1)
    ->Repetitions(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ReportAggregatesOnly(true);
// With Iterations(1) and Repetitions(7), each variant gets seven fresh starts, and only their
// aggregates are reported.
BENCHMARK_CAPTURE(BM_StartupToFirstAnsweredCall, empty_frame, TV_EMPTY_FRAME_BINARY)
    ->Iterations(1)
    ->Repetitions(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ReportAggregatesOnly(true);

#else

// Used when TV_APP_BINARY is undefined. It only reports a skip.
void BM_StartupToFirstAnsweredCall(benchmark::State& state) {
  for (auto _ : state) state.SkipWithError("built without the desktop shell");
}
BENCHMARK(BM_StartupToFirstAnsweredCall)->Iterations(1);

#endif

}  // namespace

BENCHMARK_MAIN();
