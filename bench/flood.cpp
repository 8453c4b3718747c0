// A loopback telnet peer that sends without pause: during the login, during
// a command and while the session is idle (terminal output only). Each case
// runs the headless application (tessavane-invoke) in a child process of its
// own, under an address-space limit, reads its output as fast as it can, and
// reports the child's peak resident memory, the bytes the peer sent, the
// terminal text seen, the answer of the flooded exchange and whether the next
// command was answered. Goal: a peak under 1 GiB in each case.
//
// TV_FLOOD_SECONDS shortens the flood (default 30) for quick tries.

#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "drivers/command_set.hpp"
#include "transport/net_peers.hpp"

// Copied, minus XDG_DATA_HOME, into the environment of each headless child.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using tv::testing::Clock;

// 4 << 30 bytes is 4 GiB, which leaves room above the 1 GiB goal so a peak past the goal is
// measured rather than cut off there.
constexpr rlim_t kAddressSpace = rlim_t{4} << 30;  // the child's limit
constexpr double kGoalMiB = 1024;
// Every flood send offers this many bytes; FloodText guarantees they are contiguous at any offset
// below its period.
constexpr std::size_t kSendChunk = 256 * 1024;
constexpr tv::config::Dialect kDialect = tv::config::Dialect::cisco_cbs;
const std::string kPrompt = "switch#";

std::chrono::seconds flood_seconds() {
  const char* v = std::getenv("TV_FLOOD_SECONDS");
  // Unset, empty, non-numeric or non-positive values give 30 s; e.g. "5" gives 5 s and "abc" gives
  // 30 s.
  long s = v && *v ? std::strtol(v, nullptr, 10) : 30;
  return std::chrono::seconds(s > 0 ? s : 30);
}

double mib(double bytes) { return bytes / (1024.0 * 1024.0); }

// About 1 MiB of MAC table rows, followed by its own first kSendChunk bytes,
// so that any offset below `period` starts kSendChunk contiguous bytes.
struct FloodText {
  std::string bytes;
  std::size_t period = 0;
  FloodText() {
    // Rows are appended until the text reaches 1 << 20 bytes, so it ends on a row boundary
    // slightly past 1 MiB.
    for (unsigned i = 0; bytes.size() < (1u << 20); ++i) {
      char line[96];
      int n = std::snprintf(line, sizeof line, "  %4u        00:1d:%02x:%02x:%02x:%02x      gi%-3u     dynamic\r\n",
                            i % 4094 + 1, i >> 24 & 0xff, i >> 16 & 0xff, i >> 8 & 0xff, i & 0xff, i % 48 + 1);
      bytes.append(line, static_cast<std::size_t>(n));
    }
    period = bytes.size();
    // The copied head lets a send starting near the end run on into the rows' start, so the stream
    // wraps without a seam.
    bytes += bytes.substr(0, kSendChunk);
  }
};

// Built once, on first use, and shared by every flooding console.
const FloodText& flood_text() {
  static const FloodText t;
  return t;
}

const std::string kMacTable =
    "Flags: I - Internal usage VLAN\r\n"
    "Aging time is 300 sec\r\n"
    "\r\n"
    "    Vlan          Mac Address         Port       Type\r\n"
    "------------ --------------------- ---------- ----------\r\n"
    "     1         00:08:32:0f:00:61       0         self\r\n"
    "    300        00:1d:9c:a1:46:86      gi7      dynamic\r\n"
    "    300        00:1d:9c:a1:50:0a      gi8      dynamic\r\n"
    "    400        00:0e:f0:4b:30:02      gi2      dynamic\r\n";

// at_connect floods on accept, on_mac_table floods on the first MAC-table command, when_told
// floods after start_flood, and never does not flood.
enum class Flood { at_connect, on_mac_table, when_told, never };

// A raw-TCP switch console on 127.0.0.1 ("User Name:", "Password:",
// "switch#"), one connection at a time, that floods when its mode says.
class Console {
 public:
  // Binding port 0 lets the kernel choose a free port, which getsockname then reads back.
  Console(Flood flood, std::chrono::seconds length) : flood_(flood), length_(length) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 4) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("cannot listen on loopback");
    port_ = ntohs(a.sin_port);
    // The thread starts last, after listen_ and port_ are set.
    thread_ = std::thread([this] { run(); });
  }
  ~Console() {
    // Every loop in the serving thread checks stop_ at least once per 50 ms poll, so the join does
    // not wait out a flood.
    stop_ = true;
    thread_.join();
    ::close(listen_);
  }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  std::uint16_t port() const { return port_; }
  std::uint64_t sent() const { return sent_; }
  void start_flood() { told_ = true; }

  // Whether a flood has run and ended by `until`.
  bool wait_flood_ended(Clock::time_point until) {
    std::unique_lock lock(mu_);
    // flood_ended_ is never reset, so this returns true at once after the first flood; false means
    // none ended by `until`.
    return cv_.wait_until(lock, until, [this] { return flood_ended_; });
  }

 private:
  void run() {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      // Connections are served one at a time; others wait in the backlog of 4. The socket is
      // non-blocking, so reads and sends return EAGAIN instead of waiting.
      int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) continue;
      serve(fd);
      ::close(fd);
    }
  }

  bool send_all(int fd, const std::string& text) {
    // Gives up after 10 s or on stop_, returning false unless every byte went out.
    auto until = Clock::now() + 10s;
    std::size_t at = 0;
    while (at < text.size() && !stop_ && Clock::now() < until) {
      ssize_t n = ::send(fd, text.data() + at, text.size() - at, MSG_NOSIGNAL);
      if (n > 0) {
        at += static_cast<std::size_t>(n);
        sent_ += static_cast<std::uint64_t>(n);
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        return false;
      } else {
        // On EAGAIN or EINTR it waits up to 50 ms for room, then tries again.
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 50);
      }
    }
    return at == text.size();
  }

  // Sends rows without pause for length_, reading and dropping what comes
  // meanwhile; ends early when the other side closes. False when it has.
  bool flood(int fd) {
    const FloodText& t = flood_text();
    const auto until = Clock::now() + length_;
    std::size_t offset = 0;
    bool open = true;
    while (open && !stop_ && Clock::now() < until) {
      pollfd p{fd, POLLIN | POLLOUT, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      if (p.revents & POLLIN) {
        char buf[4096];
        ssize_t n = ::read(fd, buf, sizeof buf);
        // Incoming bytes are read and dropped, so the client is never held up writing and a close
        // is noticed.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) open = false;
      }
      if (p.revents & (POLLERR | POLLHUP)) open = false;
      if (open && (p.revents & POLLOUT)) {
        // The full chunk is always offered; a non-blocking send may take fewer bytes, and the
        // offset then advances only by n.
        ssize_t n = ::send(fd, t.bytes.data() + offset, kSendChunk, MSG_NOSIGNAL);
        if (n > 0) {
          sent_ += static_cast<std::uint64_t>(n);
          // Example: with offset period - 100 and n = 1000, the new offset is 900.
          offset = (offset + static_cast<std::size_t>(n)) % t.period;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
          open = false;
        }
      }
    }
    {
      // The flag is set under mu_ before the notify, so wait_flood_ended cannot miss it.
      std::lock_guard lock(mu_);
      flood_ended_ = true;
    }
    cv_.notify_all();
    return open;
  }

  enum class Stage { user, password, shell };

  // False when the connection is to end.
  bool answer_line(int fd, Stage& stage, const std::string& line) {
    switch (stage) {
      case Stage::user:
        // An empty line at the user stage prompts again; any other name moves on to the password.
        if (line.empty()) return send_all(fd, "\r\nUser Name:");
        stage = Stage::password;
        // The user name is echoed but the password is not, and any password is accepted.
        return send_all(fd, line + "\r\nPassword:");
      case Stage::password:
        stage = Stage::shell;
        return send_all(fd, "\r\n" + kPrompt);
      case Stage::shell:
        break;
    }
    // Uses the command texts of the same dialect the connect line names.
    const auto& commands = tv::drivers::dialect_commands(kDialect);
    std::string echo = line + "\r\n";
    if (line.empty()) return send_all(fd, echo + kPrompt);
    // Pager-off commands get only the echo and a prompt.
    for (auto off : commands.pager_off_commands)
      if (line == off) return send_all(fd, echo + kPrompt);
    if (line == commands.mac_table) {
      // flooded_ makes only the first MAC-table command flood; later ones get the fixed table.
      if (flood_ == Flood::on_mac_table && !flooded_) {
        flooded_ = true;
        // A false result from flood means the client closed, so the connection ends.
        if (!send_all(fd, echo) || !flood(fd)) return false;
        return send_all(fd, "\r\n" + kPrompt);
      }
      return send_all(fd, echo + kMacTable + kPrompt);
    }
    return send_all(fd, echo + "% Unrecognized command\r\n" + kPrompt);
  }

  void serve(int fd) {
    // In this mode no prompt is ever sent; the login meets only the flood.
    if (flood_ == Flood::at_connect) {
      flood(fd);
      return;
    }
    if (!send_all(fd, "\r\nUser Name:")) return;
    Stage stage = Stage::user;
    // Telnet commands from the client are skipped: IAC verb option, IAC SB ... IAC SE.
    enum class In { data, iac, option, sub, sub_iac } in = In::data;
    std::string line;
    bool last_cr = false;
    while (!stop_) {
      // Checked on every turn, so an idle session starts flooding within one 50 ms poll of
      // start_flood.
      if (flood_ == Flood::when_told && told_ && !flooded_) {
        flooded_ = true;
        if (!flood(fd) || !send_all(fd, "\r\n" + kPrompt)) return;
      }
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(fd, buf, sizeof buf);
      // EAGAIN and EINTR just go round the loop again; EOF or any other error ends the connection.
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
      for (ssize_t i = 0; i < n; ++i) {
        auto b = static_cast<unsigned char>(buf[i]);
        switch (in) {
          case In::data:
            if (b == 255) {
              in = In::iac;
              continue;
            }
            break;
          case In::iac:  // a doubled IAC is a data byte
            in = b >= 251 && b <= 254 ? In::option : b == 250 ? In::sub : In::data;
            // 255 after 255 is a literal data byte, so it falls through to the line handling.
            if (b == 255) break;
            continue;
          case In::option:
            in = In::data;
            continue;
          case In::sub:
            if (b == 255) in = In::sub_iac;
            continue;
          case In::sub_iac:
            in = b == 240 ? In::data : In::sub;
            continue;
        }
        // NUL bytes are dropped.
        if (b == 0) continue;
        // CR LF counts as one line end, so "admin\r\n" yields a single line "admin".
        if (b == '\n' && last_cr) {
          last_cr = false;
          continue;
        }
        last_cr = b == '\r';
        if (b == '\r' || b == '\n') {
          if (!answer_line(fd, stage, line)) return;
          line.clear();
        } else {
          line += static_cast<char>(b);
        }
      }
    }
  }

  Flood flood_;
  std::chrono::seconds length_;
  int listen_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  // Atomic because the benchmark thread writes stop_ and told_ while the serving thread reads
  // them.
  std::atomic<bool> stop_{false}, told_{false};
  bool flooded_ = false;  // the serving thread's own
  // Atomic because sent() reads it from the benchmark thread during and after floods.
  std::atomic<std::uint64_t> sent_{0};
  std::mutex mu_;
  std::condition_variable cv_;
  // Guarded by mu_ and paired with cv_.
  bool flood_ended_ = false;
};

// Reads the headless application's output: counts the text of every
// terminal-data event (decoded from its JSON string) and keeps the answers.
class OutputReader {
 public:
  // The mode and partial head persist between calls, so a line split across reads parses the same
  // as a whole one.
  void feed(const char* p, std::size_t n) {
    static constexpr std::string_view kTerminal = "event terminal-data \"";
    std::size_t i = 0;
    while (i < n) {
      switch (mode_) {
        // Collects the line's start one byte at a time until it matches kTerminal or stops being a
        // prefix of it.
        case Mode::head: {
          char c = p[i++];
          if (c == '\n') {
            end_line();
            break;
          }
          head_ += c;
          if (head_ == kTerminal) {
            mode_ = Mode::terminal;
          } else if (kTerminal.substr(0, head_.size()) != head_ && head_.size() >= 4) {
            if (head_.rfind("ok ", 0) == 0 || head_.rfind("err ", 0) == 0) {
              mode_ = Mode::answer;
              line_ = head_;
            } else {
              if (head_.rfind("event session-closed", 0) == 0) ++sessions_closed_;
              mode_ = head_.size() >= 20 ? Mode::skip : Mode::head;
            }
          }
          break;
        }
        case Mode::terminal: {
          // Plain bytes up to the next escape or the closing quote.
          std::size_t j = i;
          while (j < n && p[j] != '\\' && p[j] != '"') ++j;
          terminal_bytes_ += j - i;
          i = j;
          if (i == n) break;
          // The closing quote ends the text; the rest of the line is skipped.
          if (p[i++] == '"') {
            mode_ = Mode::skip;
          } else {
            mode_ = Mode::escape;
          }
          break;
        }
        case Mode::escape:
          if (p[i++] == 'u') {
            mode_ = Mode::unicode;
            hex_.clear();
          } else {
            ++terminal_bytes_;
            mode_ = Mode::terminal;
          }
          break;
        case Mode::unicode:
          hex_ += p[i++];
          if (hex_.size() == 4) {
            unsigned cp = static_cast<unsigned>(std::strtoul(hex_.c_str(), nullptr, 16));
            // A low surrogate completes the four bytes its high one counted.
            terminal_bytes_ += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp >= 0xdc00 && cp < 0xe000 ? 0 : cp >= 0xd800 && cp < 0xdc00 ? 4 : 3;
            mode_ = Mode::terminal;
          }
          break;
        case Mode::answer: {
          const char* nl = static_cast<const char*>(std::memchr(p + i, '\n', n - i));
          std::size_t end = nl ? static_cast<std::size_t>(nl - p) : n;
          // Keeps at most kKeep (300) bytes of an answer; longer ones are marked with "..." when
          // queued.
          if (line_.size() < kKeep) line_.append(p + i, std::min(end - i, kKeep - line_.size()));
          answer_truncated_ = answer_truncated_ || line_.size() >= kKeep;
          i = end;
          if (nl) {
            ++i;
            // The queue is locked because next_answer reads it from another thread.
            std::lock_guard lock(mu_);
            answers_.push_back(answer_truncated_ ? line_ + "..." : line_);
            cv_.notify_all();
            end_line();
          }
          break;
        }
        case Mode::skip: {
          const char* nl = static_cast<const char*>(std::memchr(p + i, '\n', n - i));
          if (!nl) {
            i = n;
            break;
          }
          i = static_cast<std::size_t>(nl - p) + 1;
          end_line();
          break;
        }
      }
    }
  }

  // Wakes waiters, so next_answer returns nothing once the queue is empty instead of waiting out
  // its limit.
  void end_output() {
    std::lock_guard lock(mu_);
    ended_ = true;
    cv_.notify_all();
  }

  // The next answer line, or nothing when the output ends or time runs out first.
  std::optional<std::string> next_answer(Clock::time_point until) {
    std::unique_lock lock(mu_);
    // Answers still queued are returned even after the output has ended.
    cv_.wait_until(lock, until, [this] { return !answers_.empty() || ended_; });
    if (answers_.empty()) return std::nullopt;
    std::string a = std::move(answers_.front());
    answers_.pop_front();
    return a;
  }

  std::uint64_t terminal_bytes() const { return terminal_bytes_; }
  int sessions_closed() const { return sessions_closed_; }

 private:
  static constexpr std::size_t kKeep = 300;
  enum class Mode { head, terminal, escape, unicode, answer, skip };
  // Resets the per-line state after each newline.
  void end_line() {
    mode_ = Mode::head;
    head_.clear();
    line_.clear();
    answer_truncated_ = false;
  }

  Mode mode_ = Mode::head;
  std::string head_, line_, hex_;
  bool answer_truncated_ = false;
  // The reader thread's own; read once it has ended.
  std::uint64_t terminal_bytes_ = 0;
  int sessions_closed_ = 0;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::string> answers_;
  bool ended_ = false;
};

// tessavane-invoke reading its script from a pipe, so that each command is
// written when the case is ready for it; limited in address space, without
// core dumps.
class Headless {
 public:
  explicit Headless(const std::filesystem::path& data_home) {
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe");
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0) env_text.emplace_back(*e);
    env_text.push_back("XDG_DATA_HOME=" + data_home.string());
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Reading its script from /dev/stdin, the child sees each line only when send writes it to the
    // pipe.
    std::string bin = TV_INVOKE_BINARY, flag = "--script", script = "/dev/stdin";
    char* argv[] = {bin.data(), flag.data(), script.data(), nullptr};
    // The environment and argv are built before fork, so the child only sets limits, redirects and
    // execs.
    pid_ = ::fork();
    if (pid_ == 0) {
      // The limits are set in the child before exec, so they bind the application and not the
      // benchmark.
      rlimit as{kAddressSpace, kAddressSpace}, core{0, 0};
      ::setrlimit(RLIMIT_AS, &as);
      ::setrlimit(RLIMIT_CORE, &core);
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      ::execve(argv[0], argv, envp.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (pid_ < 0) throw std::runtime_error("fork");
    script_ = in[1];
    out_ = out[0];
    err_ = err[0];
    started_ = Clock::now();
    // The reader starts after out_ and err_ are set.
    reader_ = std::thread([this] { read_output(); });
  }
  // With no grace, a child still running is killed at once; after an earlier finish this does
  // nothing.
  ~Headless() { finish(0s); }
  Headless(const Headless&) = delete;
  Headless& operator=(const Headless&) = delete;

  bool send(const std::string& line) {
    // After finish, script_ is -1 and further sends fail.
    if (script_ < 0) return false;
    std::string l = line + "\n";
    return ::write(script_, l.data(), l.size()) == static_cast<ssize_t>(l.size());
  }

  std::optional<std::string> answer(std::chrono::seconds limit) { return output_.next_answer(Clock::now() + limit); }

  // Ends the script and waits up to `grace` for the exit, then kills the child.
  void finish(std::chrono::seconds grace) {
    // pid_ is -1 after a finish, so a second call returns at once.
    if (pid_ <= 0) return;
    // Closing the pipe gives the script EOF, the child's cue to end.
    if (script_ >= 0) ::close(script_);
    script_ = -1;
    int status = 0;
    rusage ru{};
    auto until = Clock::now() + grace;
    pid_t got;
    while ((got = ::wait4(pid_, &status, WNOHANG, &ru)) == 0 && Clock::now() < until) std::this_thread::sleep_for(20ms);
    bool killed = false;
    // Still running: SIGKILL, then a blocking wait4 that reaps the child and fills ru.
    if (got == 0) {
      ::kill(pid_, SIGKILL);
      killed = true;
      ::wait4(pid_, &status, 0, &ru);
    }
    pid_ = -1;
    // Joined after the reap; the reader stops once both pipes reach EOF.
    reader_.join();
    ::close(out_);
    ::close(err_);
    // On Linux, ru_maxrss is the child's peak resident set in KiB.
    peak_kib = ru.ru_maxrss;
    seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    if (killed)
      end = "killed by the benchmark (no exit " + std::to_string(grace.count()) + " s after its script ended)";
    else if (WIFSIGNALED(status))
      end = std::string("ended by signal ") + std::to_string(WTERMSIG(status)) + " (" + ::strsignal(WTERMSIG(status)) + ")";
    else
      end = "exited with status " + std::to_string(WEXITSTATUS(status));
    exited = !killed && WIFEXITED(status);
    // Takes the last non-empty stderr line: "a\nb\n\n" gives nl = 2 and start = 1, so last is "b".
    auto nl = stderr_.find_last_not_of("\n");
    if (nl != std::string::npos) {
      auto start = stderr_.rfind('\n', nl);
      std::string last = stderr_.substr(start == std::string::npos ? 0 : start + 1, nl + 1 - (start == std::string::npos ? 0 : start + 1));
      end += "; its last error line: " + last;
    }
  }

  const OutputReader& output() const { return output_; }

  long peak_kib = 0;
  double seconds = 0;
  bool exited = false;  // by itself, not by a signal
  std::string end;

 private:
  void read_output() {
    // Stdout and stderr are polled together, so neither pipe fills and stalls the child.
    std::vector<char> buf(1 << 20);
    pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    while (p[0].fd >= 0 || p[1].fd >= 0) {
      if (::poll(p, 2, 200) <= 0) continue;
      for (int k = 0; k < 2; ++k) {
        if (p[k].fd < 0 || !(p[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = ::read(p[k].fd, buf.data(), buf.size());
        if (n <= 0) {
          if (n < 0 && errno == EINTR) continue;
          // Only stdout's end marks the output as ended for next_answer.
          if (k == 0) output_.end_output();
          p[k].fd = -1;
          continue;
        }
        if (k == 0) {
          output_.feed(buf.data(), static_cast<std::size_t>(n));
        } else {
          stderr_.append(buf.data(), static_cast<std::size_t>(n));
          // Past 8192 bytes only the last 4096 are kept, enough for the last error line.
          if (stderr_.size() > 8192) stderr_.erase(0, stderr_.size() - 4096);
        }
      }
    }
  }

  pid_t pid_ = -1;
  int script_ = -1, out_ = -1, err_ = -1;
  Clock::time_point started_;
  std::thread reader_;
  OutputReader output_;
  std::string stderr_;
};

std::string connect_line(std::uint16_t port) {
  return "connect {\"req\":{\"transport\":{\"kind\":\"telnet\",\"host\":\"127.0.0.1\",\"port\":" + std::to_string(port) +
         "},\"dialect\":\"" + std::string(tv::config::kDialectIds[0]) +
         "\",\"user\":\"admin\",\"password\":\"secret\"}}";
}

// Only answers beginning with "ok " count as success.
bool ok(const std::optional<std::string>& a) { return a && a->rfind("ok ", 0) == 0; }

enum class Case { login, command, idle };

struct Outcome {
  double peak_mib = 0, peer_mib = 0, terminal_mib = 0, seconds = 0;
  std::string flooded, next, child;
  bool next_answered = false, exited = false;
  int sessions_closed = 0;
};

// Filled by each case for main's summary.
std::vector<std::pair<std::string, Outcome>> outcomes;

Outcome run_case(Case c) {
  const auto length = flood_seconds();
  // Each answer may take the whole flood plus 90 s.
  const auto wait = length + 90s;  // the longest exchange (60 s) and its margins past the flood
  Console peer(c == Case::login ? Flood::at_connect : c == Case::command ? Flood::on_mac_table : Flood::when_told,
               length);
  // Only the login case connects to the calm console.
  Console calm(Flood::never, length);
  // Each case gets a fresh data directory.
  tv::testing::TempDir home;
  Headless app(home.path());
  Outcome o;
  std::optional<std::string> flooded, next;
  std::string flooded_what = "connect";
  std::string next_what = c == Case::login ? "connect to a calm console, then read_mac_table" : "read_mac_table";
  bool next_asked = false;

  // A failed write gives no answer rather than waiting.
  auto connected = app.send(connect_line(peer.port())) ? app.answer(wait) : std::nullopt;
  switch (c) {
    case Case::login:
      // In the login case the connect answer is itself the flooded exchange, whether it succeeded
      // or not.
      flooded = connected;
      if (connected) {
        // The next command waits until the flood has ended, or up to 10 s past its length.
        peer.wait_flood_ended(Clock::now() + length + 10s);
        next_asked = true;
        next = app.send(connect_line(calm.port())) ? app.answer(wait) : std::nullopt;
        // read_mac_table goes to the calm console only if that connect succeeded.
        if (ok(next)) next = app.send("read_mac_table") ? app.answer(wait) : std::nullopt;
      }
      break;
    case Case::command:
      // Without a successful connect, the failed answer is reported as the flooded exchange.
      if (!ok(connected)) {
        flooded = connected;
        break;
      }
      flooded_what = "read_mac_table";
      flooded = app.send("read_mac_table") ? app.answer(wait) : std::nullopt;
      if (flooded) {
        peer.wait_flood_ended(Clock::now() + length + 10s);
        next_asked = true;
        next = app.send("read_mac_table") ? app.answer(wait) : std::nullopt;
      }
      break;
    case Case::idle:
      if (!ok(connected)) {
        flooded = connected;
        break;
      }
      flooded_what = "idle session";
      // The serving thread starts flooding within 50 ms while no command runs.
      peer.start_flood();
      // The flood ends at its length, or when the application ends the connection.
      peer.wait_flood_ended(Clock::now() + length + 10s);
      flooded = "(no exchange running)";
      next_asked = true;
      next = app.send("read_mac_table") ? app.answer(wait) : std::nullopt;
      break;
  }
  // A child still running 20 s after its script ends is killed and reported as such.
  app.finish(20s);

  // KiB to MiB.
  o.peak_mib = app.peak_kib / 1024.0;
  o.peer_mib = mib(static_cast<double>(peer.sent()));
  o.terminal_mib = mib(static_cast<double>(app.output().terminal_bytes()));
  o.seconds = app.seconds;
  o.child = app.end;
  o.exited = app.exited;
  o.sessions_closed = app.output().sessions_closed();
  o.flooded = flooded_what + ": " + (flooded ? *flooded : "no answer");
  o.next_answered = ok(next);
  // "no answer" means a command was sent, while "not asked" means the case stopped before it.
  o.next = next_what + ": " + (next ? *next : next_asked ? "no answer" : "not asked");
  return o;
}

void BM_Flood(benchmark::State& state, Case c, const char* name) {
  Outcome o;
  // Registered with one iteration, so the counters come from that single run.
  for (auto _ : state) o = run_case(c);
  state.counters["peak_MiB"] = o.peak_mib;
  state.counters["peer_sent_MiB"] = o.peer_mib;
  state.counters["terminal_MiB"] = o.terminal_mib;
  state.counters["next_answered"] = o.next_answered ? 1 : 0;
  outcomes.emplace_back(name, o);
}

// Real time is used because the work happens in the child and in threads.
BENCHMARK_CAPTURE(BM_Flood, during_login, Case::login, "during_login")
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Flood, during_command, Case::command, "during_command")
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Flood, idle_terminal_only, Case::idle, "idle_terminal_only")
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Printed after the benchmarks, as a summary of the recorded outcomes.
  std::printf("flood of %lld s per case, child address space limited to %llu GiB\n",
              static_cast<long long>(flood_seconds().count()), static_cast<unsigned long long>(kAddressSpace >> 30));
  // With no outcomes recorded the goal is reported as not met.
  bool met = !outcomes.empty();
  for (const auto& [name, o] : outcomes) {
    // Each case must stay under 1024 MiB, answer the next command and exit by itself.
    met = met && o.peak_mib < kGoalMiB && o.next_answered && o.exited;
    std::printf("%s: peak %.1f MiB, peer sent %.1f MiB, terminal data %.1f MiB, %.1f s, sessions closed %d\n",
                name.c_str(), o.peak_mib, o.peer_mib, o.terminal_mib, o.seconds, o.sessions_closed);
    std::printf("  flooded   %s\n  next      %s\n  child     %s\n", o.flooded.c_str(), o.next.c_str(),
                o.child.c_str());
  }
  std::printf("goal: peak under 1 GiB in each case, the next command answered, no abort: %s\n", met ? "met" : "NOT met");
  // Exits with 0 whether or not the goal was met.
  return 0;
}
