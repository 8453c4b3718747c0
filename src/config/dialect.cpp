/*
 * Turns a dialect id, given as text or JSON, into the Dialect at that id's position in
 * kDialectIds, which follows the enum's order.
 */
#include "config/dialect.hpp"

namespace tv::config {

Result<Dialect> dialect_from_name(std::string_view id) {
  for (std::size_t i = 0; i < kDialectIds.size(); ++i)
    if (kDialectIds[i].size() == id.size() && kDialectIds[i] == id) return static_cast<Dialect>(i);
  return json::unknown_variant(id, json::one_of(kDialectIds));
}

Result<Dialect> parse_dialect(const json::Json& v) {
  auto index = json::read_unit_variant(v, kDialectIds);
  if (!index) return std::move(index).take_error();
  return static_cast<Dialect>(*index);
}

}  // namespace tv::config
