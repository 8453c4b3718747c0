#include "transport/ssh.hpp"

#include <fcntl.h>
#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>  // ssh_send_keepalive
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "transport/tcp_connect.hpp"

namespace tv::transport {

namespace {

using Clock = std::chrono::steady_clock;

// What `drive` answers when the deadline passed first; no libssh code.
constexpr int kTimedOut = -1000;

std::string join(std::initializer_list<const char*> names) {
  std::string out;
  for (const char* n : names) {
    if (!out.empty()) out += ',';
    out += n;
  }
  return out;
}

struct SessionDeleter {
  void operator()(ssh_session s) const { ssh_free(s); }
};
using SessionPtr = std::unique_ptr<ssh_session_struct, SessionDeleter>;

std::mutex data_dir_mu;
std::filesystem::path data_dir_value;

int poll_ms(Clock::time_point deadline, int cap_ms) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, cap_ms));
}

// Waits for the session's socket to become useful to a non-blocking call.
void wait_socket(ssh_session s, Clock::time_point deadline) {
  pollfd p{ssh_get_fd(s), POLLIN, 0};
  if (ssh_get_poll_flags(s) & SSH_WRITE_PENDING) p.events |= POLLOUT;
  ::poll(&p, 1, poll_ms(deadline, 50));
}

// Repeats a non-blocking libssh call until it stops asking to be repeated or
// the deadline passes; `again` is the call's own "repeat" code.
template <class F>
int drive(ssh_session s, Clock::time_point deadline, int again, int timed_out, F call) {
  for (;;) {
    int rc = call();
    if (rc != again) return rc;
    if (Clock::now() >= deadline) return timed_out;
    wait_socket(s, deadline);
  }
}

// Lets libssh read what is waiting (a disconnect, say), then tells whether
// the connection is still up.
bool still_alive(ssh_session s) {
  ssh_event ev = ssh_event_new();
  if (ev) {
    if (ssh_event_add_session(ev, s) == SSH_OK) {
      ssh_event_dopoll(ev, 0);
      ssh_event_remove_session(ev, s);
    }
    ssh_event_free(ev);
  }
  return ssh_is_connected(s) && !(ssh_get_status(s) & (SSH_CLOSED | SSH_CLOSED_ERROR));
}

Result<void> ensure_known_hosts_file(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return err("the folder " + file.parent_path().string() + " cannot be created: " + ec.message());
  // libssh would create the file world-readable; it holds which switches we trust.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return err("the file " + file.string() + " cannot be opened: " + std::strerror(errno));
  ::close(fd);
  return {};
}

std::string server_fingerprint(ssh_session s) {
  ssh_key key = nullptr;
  if (ssh_get_server_publickey(s, &key) != SSH_OK) return "unknown key";
  unsigned char* hash = nullptr;
  size_t len = 0;
  std::string out = "unknown key";
  if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &len) == 0) {
    if (char* fp = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, len)) {
      out = fp;
      ssh_string_free_char(fp);
    }
    ssh_clean_pubkey_hash(&hash);
  }
  ssh_key_free(key);
  return out;
}

// Trust on first use; afterwards only the stored keys of the host count.
Result<void> check_host_key(ssh_session s, const std::string& host, const std::filesystem::path& file) {
  const std::string fp = server_fingerprint(s);
  switch (ssh_session_is_known_server(s)) {
    case SSH_KNOWN_HOSTS_OK:
      return {};
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND:
      if (ssh_session_update_known_hosts(s) != SSH_OK)
        return err("the host key of " + host + " (" + fp + ") could not be stored in " + file.string() +
                   ": " + ssh_get_error(s));
      return {};
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER:
      return err("the host key of " + host + " (" + fp + ") is not the one stored for it in " +
                 file.string() + "; if the switch's key was changed on purpose, delete its line from that file and connect again");
    case SSH_KNOWN_HOSTS_ERROR:
      break;
  }
  return err("the host key of " + host + " (" + fp + ") could not be checked against " + file.string() +
             ": " + ssh_get_error(s));
}

// `limit`, when given, ends the attempt earlier than its own time-out.
Result<SessionPtr> ssh_connect(const std::string& host, std::uint16_t port, const std::string& user,
                               const SshAlgorithms& algos, const SshSettings& settings,
                               Clock::time_point limit = Clock::time_point::max()) {
  const std::string where = host + ":" + std::to_string(port);
  const auto deadline = std::min(Clock::now() + settings.connect_timeout, limit);
  auto failed = [&](const std::string& why) { return err("SSH connection to " + where + " failed: " + why); };
  auto timed_out = [&] { return err("Timed out connecting to " + where); };

  if (settings.known_hosts.empty()) return failed("there is no data folder to keep the host keys in");
  if (auto r = ensure_known_hosts_file(settings.known_hosts); !r) return failed(r.error());

  auto tcp = tcp_connect(host, port, deadline);
  if (tcp.timed_out) return timed_out();
  if (tcp.fd < 0) return failed(tcp.error);

  SessionPtr s(ssh_new());
  if (!s) {
    ::close(tcp.fd);
    return failed("out of memory");
  }
  ssh_session ss = s.get();
  const int no = 0;
  const int nolog = SSH_LOG_NOLOG;
  const unsigned int port_value = port;
  const std::uint64_t rekey_bytes = 1073741824;
  const std::uint32_t rekey_seconds = 3600;
  const std::string known = settings.known_hosts.string();
  socket_t fd = tcp.fd;
  // Our own socket first: from here on libssh closes it.
  if (ssh_options_set(ss, SSH_OPTIONS_FD, &fd) != SSH_OK) {
    ::close(tcp.fd);
    return failed(ssh_get_error(ss));
  }
  struct Opt {
    ssh_options_e key;
    const void* value;
  };
  // Nothing from the user's ~/.ssh/config may change what we run.
  const Opt opts[] = {
      {SSH_OPTIONS_PROCESS_CONFIG, &no},
      {SSH_OPTIONS_LOG_VERBOSITY, &nolog},
      {SSH_OPTIONS_HOST, host.c_str()},
      {SSH_OPTIONS_PORT, &port_value},
      {SSH_OPTIONS_USER, user.c_str()},
      {SSH_OPTIONS_KNOWNHOSTS, known.c_str()},
      {SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null"},
      {SSH_OPTIONS_KEY_EXCHANGE, algos.kex.c_str()},
      {SSH_OPTIONS_HOSTKEYS, algos.hostkeys.c_str()},
      {SSH_OPTIONS_CIPHERS_C_S, algos.ciphers.c_str()},
      {SSH_OPTIONS_CIPHERS_S_C, algos.ciphers.c_str()},
      {SSH_OPTIONS_HMAC_C_S, algos.macs.c_str()},
      {SSH_OPTIONS_HMAC_S_C, algos.macs.c_str()},
      {SSH_OPTIONS_COMPRESSION_C_S, algos.compression.c_str()},
      {SSH_OPTIONS_COMPRESSION_S_C, algos.compression.c_str()},
      {SSH_OPTIONS_REKEY_DATA, &rekey_bytes},
      {SSH_OPTIONS_REKEY_TIME, &rekey_seconds},
  };
  for (const Opt& o : opts)
    if (ssh_options_set(ss, o.key, o.value) != SSH_OK) return failed(ssh_get_error(ss));
  ssh_session_set_disconnect_message(ss, "");

  ssh_set_blocking(ss, 0);
  int rc = drive(ss, deadline, SSH_AGAIN, kTimedOut, [&] { return ::ssh_connect(ss); });
  if (rc == kTimedOut) return timed_out();
  if (rc != SSH_OK) return failed(ssh_get_error(ss));
  if (auto r = check_host_key(ss, host, settings.known_hosts); !r) {
    ssh_disconnect(ss);
    return failed(r.error());
  }
  return s;
}

enum class Method { none, password, keyboard_interactive };
enum class Auth { accepted, refused, stalled };

constexpr int kbd_interactive_max_rounds = 5;

constexpr const char* kLoginStalled = "The switch stopped answering during the SSH login.";
constexpr const char* kShellStalled = "The switch stopped answering while the SSH shell was being opened.";

Auth authenticate(ssh_session s, Method m, const std::string& user, const std::string& password,
                  Clock::time_point deadline) {
  auto run = [&](auto call) { return drive(s, deadline, SSH_AUTH_AGAIN, kTimedOut, call); };
  auto outcome = [](int rc) {
    return rc == SSH_AUTH_SUCCESS ? Auth::accepted : rc == kTimedOut ? Auth::stalled : Auth::refused;
  };
  switch (m) {
    case Method::none:
      return outcome(run([&] { return ssh_userauth_none(s, nullptr); }));
    case Method::password:
      return outcome(run([&] { return ssh_userauth_password(s, nullptr, password.c_str()); }));
    case Method::keyboard_interactive: {
      int answered = 0;
      for (;;) {
        int rc = run([&] { return ssh_userauth_kbdint(s, nullptr, nullptr); });
        if (rc != SSH_AUTH_INFO) return outcome(rc);
        if (answered >= kbd_interactive_max_rounds) return Auth::refused;
        ++answered;
        int prompts = ssh_userauth_kbdint_getnprompts(s);
        for (int i = 0; i < prompts; ++i) {
          char echo = 0;
          const char* p = ssh_userauth_kbdint_getprompt(s, static_cast<unsigned>(i), &echo);
          std::string text = p ? p : "";
          std::transform(text.begin(), text.end(), text.begin(),
                         [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
          const std::string& answer = text.find("user") != std::string::npos ? user : password;
          if (ssh_userauth_kbdint_setanswer(s, static_cast<unsigned>(i), answer.c_str()) < 0) return Auth::refused;
        }
      }
    }
  }
  return Auth::refused;
}

// Moves bytes between the shell channel and the transport's channels, and
// keeps the connection alive; the only thread that touches the session.
//
// While the output has no room, the data callback takes nothing: libssh
// keeps the data in the channel's buffers, and as it grows the window only
// for what its buffers do not hold, the server is held back by the SSH
// window. Once there is room again, what the buffers hold goes first.
struct SshIo {
  SessionPtr session;
  ssh_channel channel;
  std::shared_ptr<Wakeup> stop;
  Sender<Bytes> output;
  Receiver<Bytes> input;
  std::chrono::milliseconds keepalive_interval;
  int keepalives_tolerated;

  bool reading = true;
  bool input_open = true;
  bool writer_done = false;
  bool remote_ended = false;  // the server sent the channel's end
  Bytes pending;
  std::size_t pending_off = 0;
  Clock::time_point last_heard = Clock::now();
  int keepalives_sent = 0;
  // Which streams (stdout, stderr) have data left in libssh's buffers, and
  // which of them was left there first.
  bool held[2] = {false, false};
  int first_held = 0;
  // The server has shut its side of the socket: nothing is held back any more.
  bool server_gone = false;
  ssh_event event = nullptr;

  bool connected() {
    return ssh_is_connected(session.get()) && !(ssh_get_status(session.get()) & (SSH_CLOSED | SSH_CLOSED_ERROR));
  }

  void end_reader() {
    reading = false;
    output.reset();
  }

  void end_writer() {
    writer_done = true;
    pending.clear();
    pending_off = 0;
    input.reset();
  }

  bool holding() const { return held[0] || held[1]; }
  void hold(int stream) {
    if (!holding()) first_held = stream;
    held[stream] = true;
  }
  void release(int stream) {
    held[stream] = false;
    if (first_held == stream) first_held = 1 - stream;
  }

  ssh_channel_callbacks_struct callbacks{};

  // libssh hands every channel data message to this callback as it
  // processes packets, whichever call made it read the socket, with all
  // that the stream's buffer holds; what it does not take stays there. Newer data
  // waits while older data of either stream is held, so nothing overtakes.
  static int on_data(ssh_session, ssh_channel, void* data, uint32_t len, int is_stderr, void* self) {
    auto* io = static_cast<SshIo*>(self);
    if (!io->reading) return static_cast<int>(len);
    const int stream = is_stderr ? 1 : 0;
    try {
      if (io->holding() || (!io->server_gone && !io->output.has_room())) {
        io->hold(stream);
        return 0;
      }
      if (!io->output.send(Bytes(static_cast<const char*>(data), len))) io->end_reader();
    } catch (...) {
      // No exception may cross libssh; the output ends as at a disconnect.
      io->end_reader();
    }
    return static_cast<int>(len);
  }
  static void on_end(ssh_session, ssh_channel, void* self) { static_cast<SshIo*>(self)->remote_ended = true; }

  // Moves what the channel's buffers hold to the output while it has room,
  // the stream held first first. Each stream's buffer goes in one chunk:
  // every read lets libssh grow the window again, so reading in small
  // pieces would let the server send more than the budget allows.
  void take_held() {
    notice_server_gone();
    while (reading && holding() && (server_gone || output.has_room())) {
      const int stream = held[first_held] ? first_held : 1 - first_held;
      Bytes chunk;
      int n = ssh_channel_poll(channel, stream);
      if (n > 0) {
        chunk.resize(static_cast<std::size_t>(n));
        n = ssh_channel_read_nonblocking(channel, chunk.data(), static_cast<std::uint32_t>(n), stream);
      }
      if (n <= 0) {
        // Empty, at its end, or the session failed: nothing more to take.
        release(stream);
        continue;
      }
      chunk.resize(static_cast<std::size_t>(n));
      if (!output.send(std::move(chunk))) end_reader();
    }
  }

  // Once libssh reads the end of the socket it gives out nothing more of
  // what its buffers hold, so from the moment the server has shut its side
  // they are emptied past the budget: the window bounds what they hold, and
  // no more can come.
  void notice_server_gone() {
    if (server_gone || !holding()) return;
    pollfd p{ssh_get_fd(session.get()), POLLRDHUP, 0};
    if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) server_gone = true;
  }

  void start() {
    // What arrived while the shell was being opened sits in the buffers.
    held[0] = held[1] = true;
    first_held = 0;
    ssh_callbacks_init(&callbacks);
    callbacks.userdata = this;
    callbacks.channel_data_function = on_data;
    callbacks.channel_eof_function = on_end;
    callbacks.channel_close_function = on_end;
    ssh_set_channel_callbacks(channel, &callbacks);
    event = ssh_event_new();
    if (!event || ssh_event_add_session(event, session.get()) != SSH_OK) throw std::bad_alloc();
  }

  // Lets libssh read and handle what the socket has, whatever the channel's
  // buffers hold (ssh_channel_poll reads nothing while they hold data).
  void process_packets() {
    take_held();
    ssh_event_dopoll(event, 0);
    if (!reading || holding()) return;
    if (remote_ended || ssh_channel_is_eof(channel) || ssh_channel_is_closed(channel) || !connected())
      end_reader();
  }

  void write_pending() {
    while (!writer_done) {
      if (pending_off == pending.size()) {
        pending.clear();
        pending_off = 0;
        if (!input_open) return end_writer();
        auto st = input.try_recv(pending);
        if (st == Receiver<Bytes>::Status::timeout) return;
        if (st == Receiver<Bytes>::Status::closed) {
          input_open = false;
          return end_writer();
        }
        continue;
      }
      if (ssh_channel_is_closed(channel) || !connected()) return end_writer();
      auto left = static_cast<std::uint32_t>(std::min<std::size_t>(pending.size() - pending_off, 1u << 20));
      int n = ssh_channel_write(channel, pending.data() + pending_off, left);
      if (n < 0) return end_writer();
      if (n == 0) return;  // no window: wait for the server's adjustment
      pending_off += static_cast<std::size_t>(n);
    }
  }

  void loop() {
    ssh_session s = session.get();
    start();
    const int room_fd = output.room_fd();
    for (;;) {
      // Work first: opening the shell may already have buffered output.
      // What is held goes before any call that may read the socket.
      take_held();
      if (!writer_done) write_pending();
      // Also when nobody reads any more: libssh must still see window
      // changes, keep-alive replies and the end of the connection.
      process_packets();
      take_held();
      if (!connected() && !(reading && holding())) break;
      if (!reading && writer_done) break;
      auto keepalive_due = last_heard + keepalive_interval * (keepalives_sent + 1);
      if (Clock::now() >= keepalive_due) {
        if (keepalives_sent >= keepalives_tolerated) break;
        ssh_send_keepalive(s);
        ++keepalives_sent;
        keepalive_due = last_heard + keepalive_interval * (keepalives_sent + 1);
      }

      pollfd p[4] = {{stop->fd(), POLLIN, 0}, {ssh_get_fd(s), POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
      if (!connected()) p[1].fd = -1;
      if (ssh_get_poll_flags(s) & SSH_WRITE_PENDING) p[1].events |= POLLOUT;
      if (!writer_done && pending_off == pending.size()) p[2].fd = input.event_fd();
      if (reading && holding()) p[3].fd = room_fd;
      int n = ::poll(p, 4, poll_ms(keepalive_due, 60000));
      if (n < 0 && errno != EINTR) break;
      if (p[0].revents) break;
      if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
        last_heard = Clock::now();
        keepalives_sent = 0;
      }
      if (p[1].revents & POLLOUT) ssh_blocking_flush(s, 0);
    }
  }

  void run() {
    // Whatever fails, running out of memory included, ends this connection
    // the ordinary way: the output ends and later sends fail.
    try {
      loop();
    } catch (...) {
    }
    output.reset();
    input.reset();
    if (event) {
      ssh_event_remove_session(event, session.get());
      ssh_event_free(event);
    }
    ssh_disconnect(session.get());
    session.reset();
  }
};

}  // namespace

SshAlgorithms ssh_preferred_algorithms() {
  return {
      join({"curve25519-sha256", "curve25519-sha256@libssh.org", "ecdh-sha2-nistp256", "ecdh-sha2-nistp384",
            "ecdh-sha2-nistp521", "diffie-hellman-group16-sha512", "diffie-hellman-group14-sha256",
            "diffie-hellman-group-exchange-sha256", "diffie-hellman-group14-sha1",
            "diffie-hellman-group-exchange-sha1", "diffie-hellman-group1-sha1", "ext-info-c",
            "kex-strict-c-v00@openssh.com"}),
      join({"ssh-ed25519", "ecdsa-sha2-nistp256", "ecdsa-sha2-nistp384", "ecdsa-sha2-nistp521", "rsa-sha2-512",
            "rsa-sha2-256", "ssh-rsa", "ssh-dss"}),
      join({"chacha20-poly1305@openssh.com", "aes256-gcm@openssh.com", "aes128-gcm@openssh.com", "aes256-ctr",
            "aes192-ctr", "aes128-ctr", "aes256-cbc", "aes192-cbc", "aes128-cbc", "3des-cbc"}),
      join({"hmac-sha2-512-etm@openssh.com", "hmac-sha2-256-etm@openssh.com", "hmac-sha2-512", "hmac-sha2-256",
            "hmac-sha1-etm@openssh.com", "hmac-sha1"}),
      "none",
  };
}

SshAlgorithms ssh_legacy_algorithms() {
  return {
      join({"diffie-hellman-group14-sha1", "diffie-hellman-group1-sha1", "diffie-hellman-group-exchange-sha1"}),
      join({"ssh-rsa", "ssh-dss"}),
      join({"aes128-cbc", "aes256-cbc", "aes192-cbc", "3des-cbc", "aes128-ctr", "aes256-ctr"}),
      join({"hmac-sha1"}),
      "none",
  };
}

void set_ssh_data_dir(const std::filesystem::path& dir) {
  std::lock_guard lock(data_dir_mu);
  data_dir_value = dir;
}

SshSettings ssh_settings() {
  SshSettings s;
  std::lock_guard lock(data_dir_mu);
  if (!data_dir_value.empty()) s.known_hosts = data_dir_value / "known_hosts";
  return s;
}

Result<Transport> open_ssh(const std::string& host, std::uint16_t port, const std::string& user,
                           const std::string& password) {
  return open_ssh(host, port, user, password, ssh_settings());
}

Result<Transport> open_ssh(const std::string& host, std::uint16_t port, const std::string& user,
                           const std::string& password, const SshSettings& settings) {
  auto builder = ssh_preferred_algorithms;
  auto first = ssh_connect(host, port, user, builder(), settings);
  if (!first) {
    std::string m1 = first.error();
    if (m1.find("Timed out") != std::string::npos) return err(m1);
    builder = ssh_legacy_algorithms;
    first = ssh_connect(host, port, user, builder(), settings);
    if (!first) return err(m1 + ". Retrying with legacy algorithms also failed: " + first.error());
  }
  SessionPtr session = std::move(*first);

  // One limit for every method and the shell together: a server that stops
  // answering is not a refusal, and must not hold the sign-in per method.
  const auto deadline = Clock::now() + settings.login_timeout;
  bool authenticated = false;
  for (Method m : {Method::none, Method::password, Method::keyboard_interactive}) {
    if (!still_alive(session.get())) {
      session.reset();
      auto again = ssh_connect(host, port, user, builder(), settings, deadline);
      if (!again) return err(again.error());
      session = std::move(*again);
    }
    const Auth a = authenticate(session.get(), m, user, password, deadline);
    if (a == Auth::stalled) return err(kLoginStalled);
    if (a == Auth::accepted) {
      authenticated = true;
      break;
    }
  }
  if (!authenticated) return err("SSH login failed: check the username and password.");

  ssh_session s = session.get();
  auto step = [&](auto call) { return drive(s, deadline, SSH_AGAIN, kTimedOut, call); };
  auto library_error = [&] {
    std::string m = ssh_get_error(s);
    return err(m.empty() ? std::string("The SSH connection ended while the shell was being opened.") : m);
  };
  ssh_channel channel = ssh_channel_new(s);
  if (!channel) return library_error();
  if (int rc = step([&] { return ssh_channel_open_session(channel); }); rc != SSH_OK) {
    auto e = rc == kTimedOut ? err(kShellStalled) : library_error();
    ssh_channel_free(channel);
    return e;
  }
  // A server that refuses the terminal or the shell still has a live
  // channel; only a connection that broke meanwhile ends the attempt.
  auto usable = [&] { return still_alive(s) && !ssh_channel_is_closed(channel); };
  for (int request = 0; request < 2; ++request) {
    int rc = request == 0 ? step([&] { return ssh_channel_request_pty_size(channel, "vt100", 200, 50); })
                          : step([&] { return ssh_channel_request_shell(channel); });
    if (rc == kTimedOut || (rc != SSH_OK && !usable())) {
      auto e = rc == kTimedOut ? err(kShellStalled) : library_error();
      ssh_channel_free(channel);
      return e;
    }
  }

  auto [out_tx, out_rx] = make_channel<Bytes>(output_queue_budget);
  auto [in_tx, in_rx] = make_channel<Bytes>();
  auto stop = std::make_shared<Wakeup>();
  auto io = std::make_unique<SshIo>(SshIo{std::move(session), channel, stop, std::move(out_tx), std::move(in_rx),
                                          settings.keepalive_interval, settings.keepalives_tolerated});
  std::thread([io = std::move(io)] { io->run(); }).detach();
  return Transport{std::move(in_tx), std::move(out_rx), wakeup_closer(stop)};
}

}  // namespace tv::transport
