// The compiled-in assets against the files they are made from.
#include <gtest/gtest.h>

#include <brotli/decode.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/glib_handles.h"
#include "desktop-icons/window_icon.h"
#include "dist-stub/placeholder_page.h"

namespace {

const std::string kIcons = VEXLO_SOURCE_DIR "/desktop-icons/";

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using Pixbuf = base::ObjectRef<GdkPixbuf>;

Pixbuf decode_png(const std::vector<std::uint8_t>& bytes) {
  const auto loader = base::ObjectRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) {
    return Pixbuf();
  }
  Pixbuf result;
  if (gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader.get(), nullptr)) {
    result = Pixbuf::retain(gdk_pixbuf_loader_get_pixbuf(loader.get()));
  } else {
    gdk_pixbuf_loader_close(loader.get(), nullptr);
  }
  return result;
}

// Straight RGBA, rows from the top, without row padding.
std::vector<std::uint8_t> rgba_of(GdkPixbuf* pixbuf) {
  std::vector<std::uint8_t> out;
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  for (int y = 0; y < gdk_pixbuf_get_height(pixbuf); ++y) {
    out.insert(out.end(), pixels + y * stride, pixels + y * stride + width * 4);
  }
  return out;
}

TEST(PlaceholderPage, DecompressesToTheCommittedPageExactly) {
  const std::span<const std::uint8_t> compressed = dist_stub::placeholder_page_br();
  const std::vector<std::uint8_t> page = read_file(VEXLO_SOURCE_DIR "/dist-stub/index.html");
  ASSERT_FALSE(page.empty());
  std::vector<std::uint8_t> out(page.size() + 64);
  size_t out_size = out.size();
  ASSERT_EQ(BrotliDecoderDecompress(compressed.size(), compressed.data(), &out_size, out.data()),
            BROTLI_DECODER_RESULT_SUCCESS);
  out.resize(out_size);
  EXPECT_EQ(out, page);
}

TEST(PlaceholderPage, IsAnEmptyDocumentThatLoadsNothing) {
  const std::vector<std::uint8_t> bytes = read_file(VEXLO_SOURCE_DIR "/dist-stub/index.html");
  const std::string page(bytes.begin(), bytes.end());
  EXPECT_EQ(page.rfind("<!doctype html>\n<!--", 0), 0u) << page;
  EXPECT_TRUE(page.ends_with("-->\n<html><body></body></html>\n")) << page;
  EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 3);
  for (const char* reference : {"<script", "<link", "<img", "<iframe", "<style", "src=", "href="}) {
    EXPECT_EQ(page.find(reference), std::string::npos) << reference;
  }
}

TEST(WindowIcon, IsThe32PixelPngAsRawRgba) {
  const std::span<const std::uint8_t> icon = desktop_icons::window_icon_rgba();
  ASSERT_EQ(icon.size(), 4096u);
  Pixbuf png = decode_png(read_file(kIcons + "32x32.png"));
  ASSERT_TRUE(png);
  ASSERT_EQ(gdk_pixbuf_get_width(png.get()), 32);
  ASSERT_EQ(gdk_pixbuf_get_height(png.get()), 32);
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(png.get()));
  EXPECT_EQ(rgba_of(png.get()), std::vector<std::uint8_t>(icon.begin(), icon.end()));

  auto pixel = [&](int x, int y) { return icon.subspan(static_cast<std::size_t>((y * 32 + x) * 4), 4); };
  EXPECT_EQ(pixel(0, 0)[3], 0) << "corners outside the rounded square are transparent";
  EXPECT_EQ(pixel(31, 31)[3], 0);
  const auto inside = pixel(6, 16);  // on the green, away from the light curve
  EXPECT_EQ(inside[3], 255);
  EXPECT_GT(inside[1], inside[0] + 60) << "green";
  EXPECT_GT(inside[1], inside[2] + 40) << "green";
}

TEST(BundleIcons, EachFileHasItsSize) {
  const struct {
    const char* file;
    int size;
  } files[] = {{"16x16.png", 16},   {"24x24.png", 24},     {"32x32.png", 32},
               {"48x48.png", 48},   {"64x64.png", 64},     {"128x128.png", 128},
               {"128x128@2x.png", 256}, {"icon.png", 512}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.file);
    Pixbuf png = decode_png(read_file(kIcons + f.file));
    ASSERT_TRUE(png);
    EXPECT_EQ(gdk_pixbuf_get_width(png.get()), f.size);
    EXPECT_EQ(gdk_pixbuf_get_height(png.get()), f.size);
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(png.get()));
  }
}

std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    v = (v << 8) | b.at(at + static_cast<std::size_t>(i));
  }
  return v;
}

TEST(BundleIcons, IcoHoldsPngImagesOfTheSizesItDeclares) {
  const std::vector<std::uint8_t> ico = read_file(kIcons + "icon.ico");
  ASSERT_GE(ico.size(), 6u);
  EXPECT_EQ(le(ico, 0, 2), 0u);
  EXPECT_EQ(le(ico, 2, 2), 1u) << "an icon, not a cursor";
  const std::uint32_t entries = le(ico, 4, 2);
  std::vector<int> sizes;
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::size_t entry = 6 + 16 * i;
    const int declared = ico.at(entry) == 0 ? 256 : ico.at(entry);
    const std::uint32_t length = le(ico, entry + 8, 4);
    const std::uint32_t offset = le(ico, entry + 12, 4);
    ASSERT_LE(std::size_t{offset} + length, ico.size());
    Pixbuf png = decode_png(std::vector<std::uint8_t>(ico.begin() + offset, ico.begin() + offset + length));
    ASSERT_TRUE(png) << "entry " << i;
    EXPECT_EQ(gdk_pixbuf_get_width(png.get()), declared);
    sizes.push_back(declared);
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));
}

// Read line by line: a key-file library would fall back from Name[fa] to Name and hide a typo.
TEST(DesktopEntry, NamesTheProgramAndItsIcon) {
  const std::vector<std::uint8_t> bytes = read_file(kIcons + "io.vexlo.desktop.dravik-lab.desktop");
  std::map<std::string, std::string> entry;
  std::string line;
  bool in_group = false;
  for (std::uint8_t byte : bytes) {
    if (byte != '\n') {
      line += static_cast<char>(byte);
      continue;
    }
    if (!line.empty() && line[0] == '[') {
      in_group = line == "[Desktop Entry]";
    } else if (in_group && line.find('=') != std::string::npos) {
      entry.emplace(line.substr(0, line.find('=')), line.substr(line.find('=') + 1));
    }
    line.clear();
  }
  auto value = [&](const char* key) { return entry.count(key) ? entry[key] : "<missing>"; };
  EXPECT_EQ(value("Type"), "Application");
  EXPECT_EQ(value("Name"), "Dravik Workbench");
  // 18 characters: a zero-width non-joiner (U+200C) follows the third letter.
  EXPECT_EQ(value("Name[fa]"),
            "\u0645\u06cc\u0632\u200c\u06a9\u0627\u0631 \u0622\u0632\u0645\u0627\u06cc\u0634\u06af"
            "\u0627\u0647\u06cc");
  EXPECT_EQ(value("Name[fa]").size(), 36u);
  EXPECT_EQ(value("Exec"), "vexlo-dravik-lab %u");
  EXPECT_EQ(value("Icon"), "vexlo-dravik-lab");
  EXPECT_NE(value("Categories"), "<missing>");
  EXPECT_NE(value("StartupWMClass"), "<missing>");
}

}  // namespace
