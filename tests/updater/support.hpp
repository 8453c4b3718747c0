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
#include <sys/wait.h>
#include <vector>

#include "updater/http.hpp"
#include "updater/seams.hpp"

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

class FakeInstaller : public updater::Installer {
 public:
  Result<void> install(std::string_view package) override {
    installed.emplace_back(package);
    return {};
  }
  std::vector<std::string> installed;
};

class FakeRestarter : public updater::Restarter {
 public:
  Error restart() override {
    ++restarts;
    return err("restarted");
  }
  int restarts = 0;
};

}  // namespace tv::testing
