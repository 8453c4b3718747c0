// The documents that the page's import reads (ui/src/write/config.test.ts
// runs the same file): the backend refuses the ones the import refuses, and
// a taken document means to the backend what the page exports from it.

#include <fstream>
#include <sstream>
#include <string>

#include "config/render_support.hpp"
#include "source_dir.hpp"

namespace tv::config {
namespace {

json::Json import_documents() {
  std::ifstream in(tv::testing::source_dir() + "/tests/config/import_documents.json");
  EXPECT_TRUE(in) << "tests/config/import_documents.json is missing";
  std::stringstream text;
  text << in.rdbuf();
  return json::Json::parse(text.str());
}

TEST(ImportDocuments, RefusedByTheBackendAsByTheImport) {
  const auto cases = import_documents().at("refused");
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    auto r = parse_net_config(c.at("document"));
    if (r.ok()) {
      ADD_FAILURE() << c.at("document").dump() << " decoded";
    } else {
      EXPECT_EQ(r.error(), c.at("backend").get<std::string>()) << c.at("document").dump();
    }
  }
}

// Texts that JSON.parse reads but the backend's reader does not: the import
// refuses them rather than sending the backend a changed document.
TEST(ImportDocuments, UnreadableByTheBackendAndRefusedByTheImport) {
  const auto cases = import_documents().at("unreadable");
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const auto text = c.at("text").get<std::string>();
    try {
      const auto read = json::Json::parse(text);
      ADD_FAILURE() << text << " read as " << read.dump();
    } catch (const json::Json::exception& e) {
      const auto wanted = c.at("backend").get<std::string>();
      EXPECT_NE(std::string(e.what()).find(wanted), std::string::npos)
          << e.what() << "\nwanted: " << wanted;
    }
  }
}

TEST(ImportDocuments, ExportRendersAsTheImportedDocument) {
  const auto cases = import_documents().at("taken");
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    for (Dialect dialect : {Dialect::cisco_cbs, Dialect::cisco_sg300}) {
      auto imported = testing::render(c.at("document").dump(), dialect);
      auto exported = testing::render(c.at("export").dump(), dialect);
      ASSERT_TRUE(imported.ok()) << imported.error();
      ASSERT_TRUE(exported.ok()) << exported.error();
      EXPECT_FALSE(imported->lines.empty());
      EXPECT_EQ(exported->lines, imported->lines);
      EXPECT_EQ(exported->warnings, imported->warnings);
    }
  }
}

}  // namespace
}  // namespace tv::config
