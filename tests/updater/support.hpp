#pragma once
// Test helpers for the updater: temporary folders, shell commands, and keys
// and signatures made by the minisign tool at test time.

#include <sodium.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

#include "updater/http.hpp"
#include "updater/seams.hpp"
#include "source_dir.hpp"

namespace tv::testing {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "tv-updater-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const fs::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << data;
}

// Quotes one argument for /bin/sh.
inline std::string sh_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct Ran {
  int status = -1;
  std::string output;
};

// Runs a shell command with stdin from /dev/null; stdout and stderr together.
inline Ran run_shell(const std::string& command) {
  Ran r;
  FILE* p = popen(("exec </dev/null 2>&1; " + command).c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

inline std::string base64(const std::string& data) {
  if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
  std::string out(sodium_base64_ENCODED_LEN(data.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(data.data()),
                    data.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// A key pair made by minisign in a temporary folder that is removed with it.
class MinisignKey {
 public:
  MinisignKey() {
    auto r = run_shell("minisign -G -W -p " + sh_quote((dir_ / "key.pub").string()) + " -s " +
                       sh_quote((dir_ / "key.sec").string()));
    if (r.status != 0) throw std::runtime_error("minisign -G failed: " + r.output);
  }
  // The public key as the update setting holds it.
  std::string public_key() const { return base64(read_file(dir_ / "key.pub")); }

  // The signature of `data` as a manifest holds it.
  std::string sign(const std::string& data, const std::string& trusted_comment = "",
                   bool legacy = false) const {
    write_file(dir_ / "data", data);
    std::string cmd = "minisign -S " + std::string(legacy ? "-l " : "") + "-s " +
                      sh_quote((dir_ / "key.sec").string()) + " -m " +
                      sh_quote((dir_ / "data").string()) + " -x " +
                      sh_quote((dir_ / "data.sig").string());
    if (!trusted_comment.empty()) cmd += " -t " + sh_quote(trusted_comment);
    auto r = run_shell(cmd);
    if (r.status != 0) throw std::runtime_error("minisign -S failed: " + r.output);
    return base64(read_file(dir_ / "data.sig"));
  }

 private:
  TempDir dir_;
};

// Answers by URL from a table and records every request.
class FakeHttpClient : public updater::HttpClient {
 public:
  void answer(const std::string& url, long status, std::string body = {}) {
    answers_[url] = updater::HttpResponse{status, std::move(body)};
  }
  Result<updater::HttpResponse> get(const updater::HttpRequest& request) override {
    std::lock_guard lock(mu_);
    requests.push_back(request);
    auto it = answers_.find(request.url);
    if (it == answers_.end()) return err("connection refused: " + request.url);
    return it->second;
  }
  std::vector<updater::HttpRequest> requests;

 private:
  std::mutex mu_;
  std::map<std::string, updater::HttpResponse> answers_;
};

// The test HTTPS server on 127.0.0.1 with a certificate made for this run.
// It stops when this object goes (its standard input closes) or, at the
// latest, after its lifetime. With `log_requests` it tells of every request
// it gets (next_request).
class HttpsServer {
 public:
  explicit HttpsServer(fs::path folder = {}, int lifetime_seconds = 120, bool log_requests = false) {
    folder_ = folder.empty() ? dir_.path() : folder;
    auto r = run_shell("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
                       " -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1"
                       " -keyout " + sh_quote(key_path().string()) +
                       " -out " + sh_quote(ca_file().string()));
    if (r.status != 0) throw std::runtime_error("openssl req failed: " + r.output);
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::string script = tv::testing::source_dir() + "/tests/updater/https_server.py";
    std::string cert = ca_file().string(), key = key_path().string(), dir = folder_.string();
    std::string life = std::to_string(lifetime_seconds);
    const char* argv[] = {"python3", script.c_str(), cert.c_str(), key.c_str(), dir.c_str(),
                          life.c_str(), log_requests ? "log" : nullptr, nullptr};
    int rc = posix_spawnp(&pid_, "python3", &fa, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    if (rc != 0) throw std::runtime_error("cannot start python3");
    out_ = out[0];
    // Python and TLS set-up can take long on a machine busy with builds.
    port_ = std::atoi(next_line().c_str());
    if (!log_requests) {
      close(out_);
      out_ = -1;
    }
    if (port_ <= 0) throw std::runtime_error("the HTTPS server did not start");
  }
  ~HttpsServer() {
    if (out_ >= 0) close(out_);
    close(stdin_);
    int st;
    for (int i = 0; i < 100 && waitpid(pid_, &st, WNOHANG) == 0; ++i) usleep(50'000);
    if (waitpid(pid_, &st, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &st, 0);
    }
  }
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  std::string url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }
  int port() const { return port_; }
  // The next request the server got, as "GET /path", waiting for it with a
  // generous limit; empty when none came.
  std::string next_request() { return next_line(); }
  // Lets the requests for /held/ paths go, now and from now on.
  void release() {
    const char line[] = "release\n";
    if (write(stdin_, line, sizeof line - 1) != static_cast<ssize_t>(sizeof line - 1))
      throw std::runtime_error("cannot reach the HTTPS server");
  }
  fs::path ca_file() const { return dir_ / "cert.pem"; }
  const fs::path& folder() const { return folder_; }

 private:
  fs::path key_path() const { return dir_ / "key.pem"; }
  std::string next_line() {
    std::string line;
    pollfd p{out_, POLLIN, 0};
    char c;
    while (poll(&p, 1, 120'000) == 1 && read(out_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  TempDir dir_;
  fs::path folder_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int out_ = -1;
  int port_ = 0;
};

// Records what it installed into a list the test keeps.
class FakeInstaller : public updater::Installer {
 public:
  explicit FakeInstaller(std::vector<std::string>& installed) : installed_(installed) {}
  Result<void> install(std::string_view package, std::string_view) override {
    installed_.emplace_back(package);
    return {};
  }

 private:
  std::vector<std::string>& installed_;
};

class FakeRestarter : public updater::Restarter {
 public:
  explicit FakeRestarter(int& restarts) : restarts_(restarts) {}
  Error restart() override {
    ++restarts_;
    return err("restarted");
  }

 private:
  int& restarts_;
};

}  // namespace tv::testing
