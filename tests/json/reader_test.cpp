/*
 * Tests the JSON reading layer. describe names a value's kind, one_of words a list of choices, and
 * scalar readers enforce type and range. Generic readers handle vectors, maps and optionals,
 * read_unit_variant handles name-or-single-key choices, and read_record fills records from objects
 * or arrays through field bindings. Errors take the fixed shapes "invalid type: X, expected Y" and
 * "invalid value: X, expected Y", and the cases fix them word for word. Every input goes through
 * Json::parse, and the last test checks dump.
 */
#include "json/reader.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tv::json {
namespace {

// found holds the exact text describe must return for json.
struct KindCase {
  const char* json;
  const char* found;
};

TEST(Describe, NamesEveryKindAsTheErrorTextsDo) {
  const KindCase cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"70000", "integer `70000`"},
      {"-1", "integer `-1`"},
      {"-0", "integer `0`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"-9223372036854775808", "integer `-9223372036854775808`"},
      {"10.0", "floating point `10.0`"},
      {"1e1", "floating point `10.0`"},
      {"10.5", "floating point `10.5`"},
      {"-0.0", "floating point `-0.0`"},
      {"0.1", "floating point `0.1`"},
      {"1e21", "floating point `1000000000000000000000.0`"},
      {"1.5e-7", "floating point `0.00000015`"},
      {"18446744073709551616", "floating point `18446744073709552000.0`"},
      {R"("a")", R"(string "a")"},
      {R"("say \"hi\"")", R"(string "say \"hi\"")"},
      {R"("back\\slash")", R"(string "back\\slash")"},
      {R"("a\nb\tc\rd")", R"(string "a\nb\tc\rd")"},
      {R"("\u0000\u001b\u007f")", R"(string "\0\u{1b}\u{7f}")"},
      {R"("é ünïcode")", R"(string "é ünïcode")"},
      {"[]", "sequence"},
      {"[1,2]", "sequence"},
      {"{}", "map"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(Json::parse(c.json)), c.found) << c.json;
  }
}

// Values built from int, unsigned and double describe like parsed ones, so both paths produce the
// same error texts.
TEST(Describe, ProgrammaticNumbersMatchParsedOnes) {
  EXPECT_EQ(describe(Json(5)), "integer `5`");
  EXPECT_EQ(describe(Json(5u)), "integer `5`");
  EXPECT_EQ(describe(Json(2.5)), "floating point `2.5`");
}

// One name is just backticked, two are joined with "or", and three or more get "one of" and
// commas.
TEST(OneOf, JoinsNamesByCount) {
  std::string_view one[] = {"a"};
  std::string_view two[] = {"access", "trunk"};
  std::string_view three[] = {"a", "b", "c"};
  EXPECT_EQ(one_of(one), "`a`");
  EXPECT_EQ(one_of(two), "`access` or `trunk`");
  EXPECT_EQ(one_of(three), "one of `a`, `b`, `c`");
}

struct ScalarCase {
  const char* json;
  const char* error;  // empty: accepted
};

// reader takes a Json and returns a Result, tested with ok() and error(). The message reads
// error() only when the result failed.
template <class F>
void check_scalars(F reader, std::initializer_list<ScalarCase> cases) {
  for (const auto& c : cases) {
    auto r = reader(Json::parse(c.json));
    if (*c.error == '\0') {
      EXPECT_TRUE(r.ok()) << c.json << ": " << (r ? "" : r.error());
    } else {
      ASSERT_FALSE(r.ok()) << c.json;
      EXPECT_EQ(r.error(), c.error) << c.json;
    }
  }
}

// Integers out of range give "invalid value", while wrong kinds give "invalid type". A float with
// a whole value such as 10.0 is still the wrong type, and "-0" reads as 0.
TEST(Scalars, RangeAndTypeErrors) {
  check_scalars(read_u16, {
                              {"0", ""},
                              {"65535", ""},
                              {"-0", ""},
                              {"65536", "invalid value: integer `65536`, expected u16"},
                              {"70000", "invalid value: integer `70000`, expected u16"},
                              {"-1", "invalid value: integer `-1`, expected u16"},
                              {"10.0", "invalid type: floating point `10.0`, expected u16"},
                              {"10.5", "invalid type: floating point `10.5`, expected u16"},
                              {R"("10")", R"(invalid type: string "10", expected u16)"},
                              {"null", "invalid type: null, expected u16"},
                              {"true", "invalid type: boolean `true`, expected u16"},
                              {"[]", "invalid type: sequence, expected u16"},
                          });
  check_scalars(read_u8, {{"255", ""}, {"300", "invalid value: integer `300`, expected u8"}});
  check_scalars(read_u32, {{"4294967295", ""},
                           {"4294967296", "invalid value: integer `4294967296`, expected u32"}});
  check_scalars(read_bool, {{"false", ""},
                            {"null", "invalid type: null, expected a boolean"},
                            {"1", "invalid type: integer `1`, expected a boolean"}});
  check_scalars(read_string, {{R"("")", ""},
                              {"null", "invalid type: null, expected a string"},
                              {"{}", "invalid type: map, expected a string"}});
}

// Readers hand back the plain number. An int64 of -65536 must be refused for u16 rather than
// wrapped, and u64 max must be refused for u32.
TEST(Scalars, ValuesComeThroughUnwrapped) {
  EXPECT_EQ(*read_u16(Json(std::int64_t{65535})), 65535);
  EXPECT_EQ(*read_u32(Json::parse("4294967295")), 4294967295u);
  EXPECT_FALSE(read_u16(Json(std::int64_t{-65536})).ok());
  EXPECT_FALSE(read_u32(Json(std::numeric_limits<std::uint64_t>::max())).ok());
}

// A sequence reports only its first failing element, so 70000 fails before true is reached.
TEST(Containers, SequencesMapsAndOptionals) {
  EXPECT_EQ(read<std::vector<std::uint16_t>>(Json::parse("null")).error(),
            "invalid type: null, expected a sequence");
  EXPECT_EQ(read<std::vector<std::uint16_t>>(Json::parse("[1, 70000, true]")).error(),
            "invalid value: integer `70000`, expected u16");
  // Order and duplicates are kept.
  auto seq = read<std::vector<std::uint16_t>>(Json::parse("[3, 1, 3]"));
  ASSERT_TRUE(seq.ok());
  EXPECT_EQ(*seq, (std::vector<std::uint16_t>{3, 1, 3}));

  EXPECT_EQ((read<std::map<std::string, std::uint8_t>>(Json::parse("[]")).error()),
            "invalid type: sequence, expected a map");
  // Keys come in byte order, so "10" fails before "8".
  EXPECT_EQ((read<std::map<std::string, std::uint8_t>>(Json::parse(R"({"8": 999, "10": 300})"))
                 .error()),
            "invalid value: integer `300`, expected u8");

  // null reads as an empty optional; any other value goes to the inner reader and takes its error.
  auto none = read<std::optional<std::string>>(Json::parse("null"));
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
  EXPECT_EQ(read<std::optional<std::string>>(Json::parse("1")).error(),
            "invalid type: integer `1`, expected a string");
}

// The result is the index of the matched name in ids, and matching is case-sensitive. The map form
// needs exactly one key whose value is null. Unknown names get a message listing the choices in
// one_of wording.
TEST(UnitVariant, StringOrSingleKeyMap) {
  static constexpr std::string_view ids[] = {"access", "trunk"};
  struct Case {
    const char* json;
    const char* error;
    std::size_t index;
  };
  const Case cases[] = {
      {R"("trunk")", "", 1},
      {R"({"access": null})", "", 0},
      {R"("Trunk")", "unknown variant `Trunk`, expected `access` or `trunk`", 0},
      {R"({"x": 1})", "unknown variant `x`, expected `access` or `trunk`", 0},
      {R"({"trunk": 1})", "invalid type: integer `1`, expected unit", 0},
      {R"({})", "invalid value: map, expected map with a single key", 0},
      {R"({"access": null, "trunk": null})", "invalid value: map, expected map with a single key",
       0},
      {"null", "invalid type: null, expected string or map", 0},
      {"[]", "invalid type: sequence, expected string or map", 0},
      {"3", "invalid type: integer `3`, expected string or map", 0},
  };
  for (const auto& c : cases) {
    auto r = read_unit_variant(Json::parse(c.json), ids);
    if (*c.error == '\0') {
      ASSERT_TRUE(r.ok()) << c.json;
      EXPECT_EQ(*r, c.index);
    } else {
      ASSERT_FALSE(r.ok()) << c.json;
      EXPECT_EQ(r.error(), c.error) << c.json;
    }
  }
}

// A small record with every kind of field: required, optional text,
// optional record-like text and a flag that defaults to false.
struct Rec {
  // Defaults stay in place for fields that are absent.
  std::uint16_t id = 0;
  std::optional<std::string> name;
  std::optional<std::string> ip;
  std::vector<std::uint16_t> tagged;
  bool remove = false;
};

// read_record writes each value into r through the field bindings, so r holds the result only when
// done is ok.
Result<Rec> read_rec(const Json& v) {
  Rec r;
  const Field fields[] = {
      field("id", r.id, Presence::required),
      field("name", r.name),
      field("ip", r.ip),
      field("tagged", r.tagged),
      field("remove", r.remove),
  };
  auto done = read_record(v, "Rec", fields);
  // On failure, only the error is moved out into a Result<Rec>.
  if (!done) return std::move(done).take_error();
  return r;
}

// Object keys not in the field list are ignored however deep they go. Missing required fields are
// reported after present keys are read. Arrays fill fields by position in field order: one element
// is enough, but zero is a length error naming the field count. Anything other than an object or
// array is refused with a message naming the struct.
TEST(Record, ErrorsAndOrder) {
  const ScalarCase cases[] = {
      {R"({"id": 10})", ""},
      {R"({"id": 10, "unknown": {"deep": [1, 2]}})", ""},
      {R"({"name": "x"})", "missing field `id`"},
      {R"({})", "missing field `id`"},
      // Keys are visited in byte order: "id" sorts before "remove".
      {R"({"remove": null, "id": 70000})", "invalid value: integer `70000`, expected u16"},
      {R"({"remove": null, "id": 1})", "invalid type: null, expected a boolean"},
      // A failing field is reported before a missing required one.
      {R"({"name": 3})", "invalid type: integer `3`, expected a string"},
      {R"({"id": 1, "tagged": null})", "invalid type: null, expected a sequence"},
      {R"({"id": 1, "name": null, "ip": null})", ""},
      {R"([10])", ""},
      {R"([10, null, null, [], false])", ""},
      {R"([])", "invalid length 0, expected struct Rec with 5 elements"},
      {R"([10, null, null, null])", "invalid type: null, expected a sequence"},
      {R"([10, null, null, [], false, 1])", "invalid length 6, expected fewer elements in array"},
      // Elements are read before the length is judged.
      {R"([10, 5, null, [], false, 1])", "invalid type: integer `5`, expected a string"},
      {"null", "invalid type: null, expected struct Rec"},
      {R"("id")", R"(invalid type: string "id", expected struct Rec)"},
      {"7", "invalid type: integer `7`, expected struct Rec"},
  };
  for (const auto& c : cases) {
    auto r = read_rec(Json::parse(c.json));
    if (*c.error == '\0') {
      EXPECT_TRUE(r.ok()) << c.json << ": " << (r ? "" : r.error());
    } else {
      ASSERT_FALSE(r.ok()) << c.json;
      EXPECT_EQ(r.error(), c.error) << c.json;
    }
  }
}

// Object keys may come in any order, while array positions follow the order of fields in read_rec.
TEST(Record, ValuesLandInTheirFields) {
  auto obj = read_rec(Json::parse(R"({"ip": "10.0.0.1/24", "id": 20, "tagged": [1, 2]})"));
  ASSERT_TRUE(obj.ok());
  EXPECT_EQ(obj->id, 20);
  EXPECT_FALSE(obj->name.has_value());
  EXPECT_EQ(obj->ip, "10.0.0.1/24");
  EXPECT_EQ(obj->tagged, (std::vector<std::uint16_t>{1, 2}));

  auto arr = read_rec(Json::parse(R"([30, "music", null, [], true])"));
  ASSERT_TRUE(arr.ok());
  EXPECT_EQ(arr->id, 30);
  EXPECT_EQ(arr->name, "music");
  EXPECT_TRUE(arr->remove);

  // The last of a repeated key is the one read.
  auto repeated = read_rec(Json::parse(R"({"id": 1, "id": 2})"));
  ASSERT_TRUE(repeated.ok());
  EXPECT_EQ(repeated->id, 2);
}

// OJson keeps insertion order, so "z" comes out before "a". The invalid byte becomes the UTF-8
// replacement character, and the output has no spaces.
TEST(Dump, ReplacesInvalidUtf8AndKeepsKeyOrder) {
  OJson v = {{"z", 1}, {"a", std::string("bad \xff byte")}};
  EXPECT_EQ(dump(v), "{\"z\":1,\"a\":\"bad \xEF\xBF\xBD byte\"}");
}

}  // namespace
}  // namespace tv::json
