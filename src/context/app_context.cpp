/*
 * Builds the application's start-up context from fixed values and the build's embedded tables, and
 * inflates embedded assets on request. build_app_context fills in the identity, the single main
 * window, the icons, the updater settings and the main window's permission grants. Before
 * returning, it checks that the embedded asset table holds the window's page and that the window
 * icon has the expected size. Callers look an asset up with EmbeddedAssets::find and then pass it
 * to decompress.
 */
#include "context/app_context.hpp"

#include <brotli/decode.h>

#include <cstdlib>


namespace tv::context {

const Asset* EmbeddedAssets::find(std::string_view path) const {
  for (const auto& f : files)
    if (f.path == path) return &f;
  return nullptr;
}

Result<std::string> decompress(const Asset& asset) {
  // The buffer is sized to the recorded uncompressed size, and the decoder reports back how many
  // bytes it wrote. Any count other than exactly asset.size is treated as damage, so a short
  // stream is rejected rather than returned padded with zeros.
  std::string out(asset.size, '\0');
  std::size_t size = out.size();
  if (BrotliDecoderDecompress(asset.stored_size, asset.stored, &size,
                              reinterpret_cast<uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
      size != asset.size)
    return err("The embedded file " + std::string(asset.path) + " is damaged.");
  return out;
}

Result<AppContext> build_app_context() {
#ifdef TV_TEST_BUILD
  if (const char* f = std::getenv("TV_TEST_FAIL_CONTEXT"); f && *f)
    return err("the test build was asked to fail (TV_TEST_FAIL_CONTEXT)");
#endif
  AppContext c;
  // The version the help shows is the one the updater compares.
  c.identity = {"Tessavane", updater::app_version(), "com.kestrowe.tessavane",
                "Cross-platform switch configuration tool for AV networks"};
  c.windows.push_back({"main", "index.html", c.identity.product_name, 1280, 800, 960, 600});
  c.icons.bundle = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                    "icons/icon.icns", "icons/icon.ico"};
  c.icons.window_icon = window_icon_rgba();
  c.icons.window_icon_size = 32;
  c.updater = updater::build_settings();
  c.permissions.window = "main";
  c.permissions.grants = {
      {"core:default", {}},
      {"opener:allow-open-url", {"mailto:*", "tel:*", "http://*", "https://*"}},
      {"opener:allow-reveal-item-in-dir", {}},
      {"dialog:allow-open", {}},
      {"dialog:allow-save", {}},
      {"dialog:allow-ask", {}},
  };
  c.assets = embedded_assets();
  // Window pages are stored without the leading slash but asset paths carry it, so "index.html" is
  // looked up as "/index.html".
  const std::string page = "/" + c.windows.front().page;
  if (!c.assets.find(page)) return err("the embedded assets have no " + page);
  // An RGBA icon of 32 by 32 pixels is 32 * 32 * 4 = 4096 bytes, and any other length fails here.
  if (c.icons.window_icon.size() != 32u * 32u * 4u) return err("the window icon is not 32x32 RGBA");
  return c;
}

}  // namespace tv::context
