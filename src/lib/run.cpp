/*
 * Writes an error line to stderr and ends the process with status 1.
 */
#include "lib/run.hpp"

#include <cstdio>
#include <cstdlib>

namespace tv::lib {

void run() {
  std::fputs("tessavane: the desktop shell is not built yet\n", stderr);
  std::exit(1);
}

}  // namespace tv::lib
