// Calls the application's commands through the real dispatcher, without the
// window. One command from the command line, or a script of them that share
// one application state. Prints "ok <json>" or "err <text>" per command and
// "event <name> <payload>" per event, in the order they happen.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iostream>
#include <mutex>
#include <string>

#include "json/reader.hpp"
#include "lib/app_handle.hpp"
#include "lib/dispatcher.hpp"
#include "session/session.hpp"

namespace {

std::mutex out_mu;

void print_line(const std::string& line) {
  std::lock_guard lock(out_mu);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

class PrintingHandle : public tv::lib::AppHandle {
 public:
  void emit(std::string_view event, const tv::json::OJson& payload) override {
    print_line("event " + std::string(event) + " " + tv::json::dump(payload));
  }
  std::filesystem::path data_dir() const override {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    if (xdg && *xdg) {
      base = xdg;
    } else {
      const char* home = std::getenv("HOME");
      base = std::filesystem::path(home ? home : "/") / ".local" / "share";
    }
    return base / "com.kestrowe.tessavane";
  }
};

// Runs one command and prints its answer; returns whether it succeeded.
bool invoke(tv::lib::Services& services, const std::string& name, const std::string& args_text) {
  tv::json::Json args;
  try {
    args = tv::json::Json::parse(args_text);
  } catch (const std::exception& e) {
    print_line(std::string("err arguments are not JSON: ") + e.what());
    return false;
  }
  auto answered = std::make_shared<std::promise<bool>>();
  auto done = answered->get_future();
  tv::lib::PageCall call{name, std::move(args),
                         tv::lib::Reply([answered](tv::Result<tv::json::OJson> r) {
                           if (r) {
                             std::string line = "ok ";
                             tv::json::dump_into(line, *r);
                             print_line(line);
                           } else {
                             print_line("err " + r.error());
                           }
                           answered->set_value(r.ok());
                         })};
  tv::lib::route_call(std::move(call), services);
  return done.get();
}

int usage() {
  std::fputs("usage: tessavane-invoke NAME [JSON-ARGS]\n       tessavane-invoke --script FILE\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  PrintingHandle handle;
  tv::session::AppState state;
  tv::lib::Services services{handle, &state};
  // A session left open is closed, and the end of every session that ended
  // is reported, before exiting.
  auto finish = [&state](bool ok) {
    state.close_current();
    tv::session::wait_all_pumps_ended(tv::session::Clock::now() + std::chrono::seconds(5));
    std::fflush(stdout);
    std::_Exit(ok ? 0 : 1);
  };
  std::string first = argv[1];
  if (first == "--script") {
    if (argc != 3) return usage();
    std::ifstream in(argv[2]);
    if (!in) {
      std::fprintf(stderr, "cannot open %s\n", argv[2]);
      return 2;
    }
    bool all_ok = true;
    std::string line;
    while (std::getline(in, line)) {
      auto start = line.find_first_not_of(" \t\r");
      if (start == std::string::npos || line[start] == '#') continue;
      line = line.substr(start);
      auto space = line.find_first_of(" \t");
      std::string name = line.substr(0, space);
      std::string args = space == std::string::npos ? "{}" : line.substr(space + 1);
      if (args.find_first_not_of(" \t\r") == std::string::npos) args = "{}";
      all_ok = invoke(services, name, args) && all_ok;
    }
    finish(all_ok);
  }
  finish(invoke(services, first, argc > 2 ? argv[2] : "{}"));
}
