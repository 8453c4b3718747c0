// A command argument as raw bytes: JSON text read as a configuration
// document and as a connect request, the document rendered for every
// writable dialect.

#include "config/net_config.hpp"
#include "render_all.hpp"
#include "session/connect.hpp"
#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tv;
  auto v = json::Json::parse(fuzz::as_text(data, size), nullptr, false);
  if (v.is_discarded()) return 0;
  auto doc = config::parse_net_config(v);
  if (doc)
    fuzz::render_all(*doc);
  else
    FUZZ_CHECK(utf8::valid(doc.error()));
  auto req = session::read_connect_request(v);
  if (!req) FUZZ_CHECK(utf8::valid(req.error()));
  return 0;
}
