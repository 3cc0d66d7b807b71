// The record behind the getters: null versus empty, path segments, ports.
#include <gtest/gtest.h>

#include "weburl/url.h"

namespace {

TEST(WeburlRecord, NullAndEmptyQueryAndFragmentDiffer) {
  const auto with_empty = weburl::parse("http://h/?#");
  ASSERT_TRUE(with_empty);
  EXPECT_EQ(with_empty->query(), std::optional<std::string>(""));
  EXPECT_EQ(with_empty->fragment(), std::optional<std::string>(""));

  const auto without = weburl::parse("http://h/");
  ASSERT_TRUE(without);
  EXPECT_FALSE(without->query());
  EXPECT_FALSE(without->fragment());
}

// Segments are split at literal slashes only, so "%2F" stays inside its segment. The doubled slash
// yields an empty segment and the trailing slash a last empty one, which makes four in total.
TEST(WeburlRecord, PathSegmentsAreNotDecoded) {
  const auto url = weburl::parse("http://h/a%2Fb//c%20d/");
  ASSERT_TRUE(url);
  EXPECT_FALSE(url->has_opaque_path());
  EXPECT_EQ(url->path_segments(), (std::vector<std::string>{"a%2Fb", "", "c%20d", ""}));
}

TEST(WeburlRecord, OpaquePathHasNoSegments) {
  const auto url = weburl::parse("mailto:a@b");
  ASSERT_TRUE(url);
  EXPECT_TRUE(url->has_opaque_path());
  EXPECT_TRUE(url->path_segments().empty());
  EXPECT_EQ(url->opaque_path(), "a@b");
  EXPECT_FALSE(url->is_special());
  EXPECT_FALSE(url->has_host());
  // A null host reads as "" here too, so has_host() is needed to tell it from an empty host.
  EXPECT_EQ(url->hostname(), "");
}

TEST(WeburlRecord, PortNumberIsNullForDefault) {
  const auto dflt = weburl::parse("https://h:443/");
  const auto other = weburl::parse("https://h:8443/");
  ASSERT_TRUE(dflt && other);
  EXPECT_FALSE(dflt->port_number());
  EXPECT_EQ(other->port_number(), std::optional<std::uint16_t>(8443));
}

// An empty authority after "//" stores an empty host, while "sc:/x" has no "//" and leaves the
// host null.
TEST(WeburlRecord, EmptyHostIsStillAHost) {
  const auto file = weburl::parse("file:///x");
  const auto sc = weburl::parse("sc:///x");
  const auto none = weburl::parse("sc:/x");
  ASSERT_TRUE(file && sc && none);
  EXPECT_TRUE(file->has_host());
  EXPECT_TRUE(sc->has_host());
  EXPECT_FALSE(none->has_host());
}

TEST(WeburlRecord, SchemeIsLowerCasedWithoutColon) {
  const auto url = weburl::parse("HTTPS://h/");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_TRUE(url->is_special());
}

TEST(WeburlRecord, ParsedBaseAndTextBaseAgree) {
  const auto base = weburl::parse("http://u@h/a/b?q");
  ASSERT_TRUE(base);
  const auto from_record = weburl::parse("../c?x#y", &*base);
  const auto from_text = weburl::parse("../c?x#y", std::string_view("http://u@h/a/b?q"));
  ASSERT_TRUE(from_record && from_text);
  EXPECT_EQ(from_record->href(), "http://u@h/c?x#y");
  // Equality compares the href strings alone, so this holds whenever both serialisations match.
  EXPECT_EQ(*from_record, *from_text);
}

TEST(WeburlRecord, ResultDoesNotReferToBase) {
  // Declared outside the block so that it outlives the base; the checks below run after the base
  // is destroyed, on a path that came from it.
  std::optional<weburl::Url> url;
  {
    const auto base = weburl::parse("http://h/a/b?q");
    ASSERT_TRUE(base);
    url = weburl::parse("?r", &*base);
  }
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(), "http://h/a/b?r");
  EXPECT_EQ(url->path_segments(), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
