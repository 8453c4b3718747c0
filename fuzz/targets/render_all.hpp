#pragma once
// Renders a document for every writable dialect and checks what may reach
// the switch: no line with a control character (it would become extra
// keystrokes), valid UTF-8 throughout.

#include "config/dialect.hpp"
#include "config/render.hpp"
#include "json/utf8.hpp"
#include "support.hpp"

namespace tv::fuzz {

inline void render_all(const config::NetConfig& doc) {
  for (auto d : {config::Dialect::cisco_cbs, config::Dialect::cisco_cbs_lite,
                 config::Dialect::cisco_sg300}) {
    auto out = config::render_lines(doc, d);
    if (!out) {
      FUZZ_CHECK(!out.error().empty());
      continue;
    }
    for (const auto& line : out->lines) {
      FUZZ_CHECK(utf8::valid(line));
      if (!config::is_comment_line(line)) FUZZ_CHECK(!config::has_control_character(line));
    }
    for (const auto& w : out->warnings) FUZZ_CHECK(utf8::valid(w));
    auto script = config::build_script(out->lines, true);
    FUZZ_CHECK(script.size() >= out->lines.size());
  }
}

}  // namespace tv::fuzz
