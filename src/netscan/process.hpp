#pragma once
// Local programs run for the subnet scan. Children start from an argument
// array (never a shell) with stdin from /dev/null and none of our
// descriptors: a serial port or socket of the session must not leak into
// them.

#include <chrono>
#include <string>
#include <vector>

#include "json/result.hpp"

namespace tv::netscan {

// Runs argv[0] found on PATH with its output discarded and waits for it.
// The error is the reason it could not start.
Result<void> run_discarding(const std::vector<std::string>& argv);

struct Captured {
  std::string out;
  std::string err;
};

// Runs argv[0] found on PATH, or `fallback` when PATH has no such program
// and a fallback is given, and reads both of its outputs together until it
// closes them. Past `deadline` the program is killed and the call fails.
Result<Captured> run_capturing(const std::vector<std::string>& argv, const std::string& fallback,
                               std::chrono::milliseconds deadline);

}  // namespace tv::netscan
