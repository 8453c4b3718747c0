#pragma once
// The desktop's colour-scheme preference, as the settings portal gives it.

#include <glib.h>

#include <optional>

namespace tv::shell {

// The portal's "color-scheme" value (1 dark, 2 light, 0 no preference),
// possibly wrapped in variants; takes the reference. No value for anything
// it does not know.
std::optional<bool> prefers_dark(GVariant* value);

}  // namespace tv::shell
