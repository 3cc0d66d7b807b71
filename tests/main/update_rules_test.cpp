// The pure rules of the installer update: the name sanitiser, the installer kinds, the lenient
// chunk decoder, the percent, the progress payload and the answered texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>

#include "main/chunk_decoder.h"
#include "main/installer_start.h"
#include "main/update_commands.h"
#include "test_support.h"

namespace {

using vexlo::InstallerKind;

template <typename Row>
std::string row_name(const ::testing::TestParamInfo<Row>& param_info) {
  return std::string(param_info.param.name);
}

struct NameRow {
  const char* name;
  std::string filename;
  std::optional<std::string> expected;
};

class InstallerNameTable : public ::testing::TestWithParam<NameRow> {};

TEST_P(InstallerNameTable, Sanitises) {
  EXPECT_EQ(vexlo::sanitize_installer_name(GetParam().filename), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, InstallerNameTable,
    ::testing::Values(
        NameRow{"last_component_space_dropped_case_kept", "../../tmp/x/Setup 1.2.EXE", "Setup1.2.EXE"},
        NameRow{"backslash_separators", "C:\\Users\\me\\app.AppImage", "app.AppImage"},
        NameRow{"mixed_separators_last_wins", "a/b\\c/d.deb", "d.deb"},
        NameRow{"only_an_ending", ".deb", "deb"}, NameRow{"dots_before_ending", "...deb", "deb"},
        NameRow{"non_ascii_letters_dropped", "\u0431\u0430\u0431.deb", "deb"},
        NameRow{"trailing_dot_stripped", "tool.deb.", "tool.deb"},
        NameRow{"inner_dots_kept", "..a..b..", "a..b"},
        NameRow{"allowed_punctuation_kept", "my-app_1.0.exe", "my-app_1.0.exe"},
        NameRow{"controls_and_spaces_dropped", "a b\tc\n.deb", "abc.deb"},
        NameRow{"ends_with_separator", "dir/", std::nullopt}, NameRow{"empty", "", std::nullopt},
        NameRow{"only_dots", "...", std::nullopt}, NameRow{"only_dropped_characters", "!! ??", std::nullopt},
        NameRow{"exactly_128_bytes", std::string(124, 'a') + ".deb", std::string(124, 'a') + ".deb"},
        NameRow{"129_bytes", std::string(125, 'a') + ".deb", std::nullopt},
        NameRow{"long_before_dropping_is_fine", std::string(300, ' ') + "x.deb", "x.deb"}),
    row_name<NameRow>);

struct KindRow {
  const char* name;
  const char* file;
  std::optional<InstallerKind> kind;
};

class InstallerKindTable : public ::testing::TestWithParam<KindRow> {};

TEST_P(InstallerKindTable, ByTheLowerCasedEnding) {
  EXPECT_EQ(vexlo::installer_kind(GetParam().file), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(Kinds, InstallerKindTable,
                         ::testing::Values(KindRow{"exe_upper", "Setup.EXE", InstallerKind::Exe},
                                           KindRow{"msi_mixed", "x.Msi", InstallerKind::Msi},
                                           KindRow{"appimage_mixed", "app.AppImage", InstallerKind::AppImage},
                                           KindRow{"deb", "x.deb", InstallerKind::Deb},
                                           KindRow{"bare_word", "deb", std::nullopt},
                                           KindRow{"compressed", "x.deb.gz", std::nullopt},
                                           KindRow{"rpm", "x.rpm", std::nullopt}),
                         row_name<KindRow>);

struct DecodeRow {
  const char* name;
  std::string data;
  std::optional<std::string> bytes;  // none: "bad base64"
};

class DecoderTable : public ::testing::TestWithParam<DecodeRow> {};

TEST_P(DecoderTable, DecodesLeniently) {
  const auto decoded = vexlo::decode_chunk_base64(GetParam().data);
  if (!GetParam().bytes) {
    EXPECT_FALSE(decoded.has_value());
    return;
  }
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *GetParam().bytes);
}

// The buffer kept between chunks: what an earlier, longer (or bad) chunk left in it never shows.
TEST_P(DecoderTable, DecodesTheSameIntoABufferThatHeldAnotherChunk) {
  for (const std::string& before : {std::string(4096, '/'), std::string("QUJD!")}) {
    base::ByteBuffer buffer;
    (void)vexlo::decode_chunk_base64_into(before, buffer);
    const bool ok = vexlo::decode_chunk_base64_into(GetParam().data, buffer);
    EXPECT_EQ(ok, GetParam().bytes.has_value());
    if (ok) {
      EXPECT_EQ(std::string(buffer.begin(), buffer.end()), *GetParam().bytes);
    }
  }
}

TEST_P(DecoderTable, DecodesTheSameWhereTheTextStands) {
  std::string text = GetParam().data;
  const std::optional<std::size_t> size = vexlo::decode_chunk_base64_in_place(text);
  EXPECT_EQ(size.has_value(), GetParam().bytes.has_value());
  if (size) {
    EXPECT_EQ(text.substr(0, *size), *GetParam().bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Chunks, DecoderTable,
    ::testing::Values(
        DecodeRow{"four_symbols", "QUJD", "ABC"}, DecodeRow{"three_symbols", "QUJ", "AB"},
        DecodeRow{"one_symbol_gives_nothing", "Q", ""}, DecodeRow{"empty", "", ""},
        DecodeRow{"first_equals_ends_the_data", "QUJD=QUJD", "ABC"},
        DecodeRow{"bad_byte_after_equals_ignored", "QUJD=!\x80", "ABC"},
        DecodeRow{"equals_mid_group", "QUJ=D", "AB"}, DecodeRow{"only_equals", "=", ""},
        DecodeRow{"padding_one", "QUI=", "AB"}, DecodeRow{"padding_two", "QQ==", "A"},
        DecodeRow{"tab_inside", "QU\tJD", "ABC"}, DecodeRow{"all_four_skips", " Q\nU\rJ\tD ", "ABC"},
        DecodeRow{"left_over_bits_dropped", "QUJDR", "ABC"},
        DecodeRow{"non_zero_dropped_bits_accepted", "QR==", "A"},
        DecodeRow{"high_symbols", "+/+/", "\xFB\xFF\xBF"}, DecodeRow{"all_ones", "////", "\xFF\xFF\xFF"},
        DecodeRow{"all_zeros", "AAAA", std::string(3, '\0')}, DecodeRow{"six_symbols", "QUJDRA", "ABCD"},
        DecodeRow{"two_groups", "QUJDREVG", "ABCDEF"},
        DecodeRow{"skip_inside_the_first_group", "Q UJDREVG", "ABCDEF"},
        DecodeRow{"equals_in_a_later_group", "QUJDRE=G", "ABCD"},
        DecodeRow{"bad_byte_in_a_later_group", "QUJDRE!G", std::nullopt},
        DecodeRow{"bad_byte", "QUJD!", std::nullopt}, DecodeRow{"url_safe_dash", "QU-D", std::nullopt},
        DecodeRow{"url_safe_underscore", "QU_D", std::nullopt},
        DecodeRow{"vertical_tab_is_not_skipped", "QU\vJD", std::nullopt},
        DecodeRow{"form_feed_is_not_skipped", "QU\fJD", std::nullopt},
        DecodeRow{"nul_byte", std::string("QU\0D", 4), std::nullopt},
        DecodeRow{"non_ascii_byte", "\xC3\xA9QUJD", std::nullopt}),
    row_name<DecodeRow>);

// The rules byte by byte, as plainly as they read: what the decoder must agree with whatever
// shortcuts it takes over long runs of symbols.
std::optional<std::string> decode_by_the_rules(std::string_view data) {
  std::string out;
  std::uint32_t accumulator = 0;
  int bits = 0;
  for (const char c : data) {
    int value = -1;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    else if (c >= '0' && c <= '9') value = c - '0' + 52;
    else if (c == '+') value = 62;
    else if (c == '/') value = 63;
    else if (c == '\t' || c == '\n' || c == '\r' || c == ' ') continue;
    else if (c == '=') break;
    else return std::nullopt;
    accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(accumulator >> bits);
      accumulator &= (1u << bits) - 1;
    }
  }
  return out;
}

// Long texts are decoded many symbols at a time: one byte of any value at any place in them
// (a skipped one, the end, a bad one, or just another symbol) must still count as the rules say.
TEST(DecoderLongText, AnyByteAnywhereCountsAsTheRulesSay) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t i = 0; i < 100; ++i) text += kAlphabet[(i * 37 + 11) % 64];
  base::ByteBuffer buffer;
  for (std::size_t at = 0; at < text.size(); ++at) {
    for (int byte = 0; byte < 256; ++byte) {
      std::string data = text;
      data[at] = static_cast<char>(byte);
      const std::optional<std::string> expected = decode_by_the_rules(data);
      const bool ok = vexlo::decode_chunk_base64_into(data, buffer);
      ASSERT_EQ(ok, expected.has_value()) << "byte " << byte << " at " << at;
      if (ok) {
        ASSERT_EQ(std::string(buffer.begin(), buffer.end()), *expected) << "byte " << byte << " at " << at;
      }
      // Where the text stands, each store lands on bytes the decoder has read already.
      const std::optional<std::size_t> in_place = vexlo::decode_chunk_base64_in_place(data);
      ASSERT_EQ(in_place.has_value(), expected.has_value()) << "byte " << byte << " at " << at;
      if (in_place) {
        ASSERT_EQ(data.substr(0, *in_place), *expected) << "byte " << byte << " at " << at;
      }
    }
  }
}

struct PercentRow {
  const char* name;
  std::uint64_t written;
  std::uint64_t total;
  std::int32_t percent;
};

class PercentTable : public ::testing::TestWithParam<PercentRow> {};

TEST_P(PercentTable, Computes) {
  EXPECT_EQ(vexlo::progress_percent(GetParam().written, GetParam().total), GetParam().percent);
}

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

INSTANTIATE_TEST_SUITE_P(Percents, PercentTable,
                         ::testing::Values(PercentRow{"one_of_eight_rounds_half_up", 1, 8, 13},
                                           PercentRow{"almost_all_is_already_100", 999, 1000, 100},
                                           PercentRow{"unknown_total", 0, 0, -1},
                                           PercentRow{"unknown_total_with_bytes", 5, 0, -1},
                                           PercentRow{"over_the_total_stays_100", 9, 8, 100},
                                           PercentRow{"nothing_yet", 0, 8, 0}, PercentRow{"half", 4, 8, 50},
                                           PercentRow{"exact_half_percent_up", 1, 200, 1},
                                           PercentRow{"below_half_percent_down", 1, 201, 0},
                                           PercentRow{"largest_counts", kMax, kMax, 100},
                                           PercentRow{"tiny_of_largest", 1, kMax, 0}),
                         row_name<PercentRow>);

TEST(ProgressPayload, IsCompactWithKeysInOrder) {
  EXPECT_EQ(vexlo::progress_payload({512, 4096, 13}), R"({"received":512,"total":4096,"percent":13})");
  EXPECT_EQ(vexlo::progress_payload({0, 0, -1}), R"({"received":0,"total":0,"percent":-1})");
  EXPECT_EQ(vexlo::progress_payload({kMax, kMax, 100}),
            R"({"received":18446744073709551615,"total":18446744073709551615,"percent":100})");
}

TEST(UpdateFolderPath, FollowsTmpdir) {
  {
    commands_test::ScopedEnv tmpdir("TMPDIR", "/x/y");
    EXPECT_EQ(vexlo::update_folder_path(), std::filesystem::path("/x/y/vexlo-update"));
  }
  {
    commands_test::ScopedEnv tmpdir("TMPDIR", std::nullopt);
    EXPECT_EQ(vexlo::update_folder_path(), std::filesystem::path("/tmp/vexlo-update"));
  }
  {
    // An empty TMPDIR names no folder; it must not put the installer in the working directory.
    commands_test::ScopedEnv tmpdir("TMPDIR", "");
    EXPECT_EQ(vexlo::update_folder_path(), std::filesystem::path("/tmp/vexlo-update"));
  }
}

// The page tells failures apart by their texts, which the updater's own tests pin where each one
// arises. What those cannot show: a fixed text never leaks the detail, a detailed one always
// carries it, and no two kinds answer alike.
TEST(UpdateErrorText, FixedTextsIgnoreTheDetailAndNoTwoKindsAgree) {
  using K = vexlo::UpdateErrorKind;
  const K fixed[] = {K::BadInstallerName, K::UnsupportedKind, K::BadBase64,    K::NoDownload,
                     K::StatePoisoned,    K::IncompleteDownload, K::SizeMismatch, K::NotRegistered,
                     K::InstallerStarted};
  const K detailed[] = {K::StartFailed, K::FolderNotPrivate, K::FileNotPrivate, K::Os};
  const std::string detail = "/tmp/detail \xE2\x80\x94 text";
  std::set<std::string> texts;
  for (const K kind : fixed) {
    const std::string text = vexlo::update_error_text({kind, {}});
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(vexlo::update_error_text({kind, detail}), text);
    EXPECT_TRUE(texts.insert(text).second) << text;
  }
  for (const K kind : detailed) {
    const std::string text = vexlo::update_error_text({kind, detail});
    EXPECT_NE(text.find(detail), std::string::npos) << text;
    EXPECT_TRUE(texts.insert(text).second) << text;
  }
  // The operating system's message reaches the page as it is, and the one text no updater path
  // produces is pinned here.
  EXPECT_EQ(vexlo::update_error_text({K::Os, "Permission denied"}), "Permission denied");
  EXPECT_EQ(vexlo::update_error_text({K::NotRegistered, {}}), "download state not registered");
}

}  // namespace
