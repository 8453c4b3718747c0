// A tiny program that updates itself: built twice, as version 1 and 2.
//   helper                  prints its version
//   helper path-after-replace
//                           replaces its own file on disk with a copy, as a
//                           package upgrade does, then prints the path it
//                           finds for itself
//   helper update NEW       (version 1) leaves a descriptor open without
//                           close-on-exec, installs the bytes of NEW over
//                           itself and restarts into them
// A restarted version 2 also says whether that descriptor survived.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "updater/installer.hpp"

int main(int argc, char** argv) {
  std::printf("version %d\n", TV_HELPER_VERSION);
  if (const char* fd = std::getenv("TV_HELPER_FD")) {
    bool open = ::fcntl(std::atoi(fd), F_GETFD) != -1;
    std::printf("descriptor %s\n", open ? "open" : "closed");
  }
  std::fflush(stdout);
  if (argc == 2 && std::string(argv[1]) == "path-after-replace") {
    auto before = tv::updater::own_executable();
    if (!before) return 3;
    std::ifstream in(*before, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::filesystem::path copy = before->string() + ".new";
    std::ofstream(copy, std::ios::binary) << bytes;
    std::filesystem::rename(copy, *before);
    auto after = tv::updater::own_executable();
    if (!after) return 3;
    std::printf("path %s\n", after->c_str());
    return 0;
  }
  if (TV_HELPER_VERSION != 1 || argc != 3 || std::string(argv[1]) != "update") return 0;

  int fd = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ::setenv("TV_HELPER_FD", std::to_string(fd).c_str(), 1);
  std::ifstream in(argv[2], std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto exe = tv::updater::own_executable();
  if (!exe) return 3;
  tv::updater::ExecutableInstaller installer(*exe);
  if (auto r = installer.install(bytes, "2"); !r) {
    std::printf("install failed: %s\n", r.error().c_str());
    return 4;
  }
  tv::updater::ExecRestarter restarter(*exe, tv::updater::own_arguments());
  auto e = restarter.restart();
  std::printf("restart failed: %s\n", e.message.c_str());
  return 5;
}
