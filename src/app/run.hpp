#pragma once

namespace tv::app {

// Starts the application and runs its event loop; does not return while the
// application runs.
[[noreturn]] void run();

}  // namespace tv::app
