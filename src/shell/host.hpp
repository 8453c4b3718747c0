#pragma once
// What plugins see of the running shell (GTK side only).

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "context/app_context.hpp"
#include "shell/dialogs.hpp"

namespace tv::shell {

class Host {
 public:
  const context::AppContext* context = nullptr;
  GtkWindow* window = nullptr;
  std::unique_ptr<DialogProvider> dialogs;
  // Test builds: URLs to open are written here instead of being opened.
  std::string opener_log;
};

std::unique_ptr<DialogProvider> gtk_dialogs(GtkWindow* parent);

// Follows the desktop's light or dark preference while the process runs.
void follow_color_scheme();

}  // namespace tv::shell
