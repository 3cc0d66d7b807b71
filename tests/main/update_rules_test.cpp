// The pure rules of the installer update: the name sanitiser, the installer kinds, the lenient
// chunk decoder, the percent, the progress payload and the answered texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "main/chunk_decoder.h"
#include "main/installer_start.h"
#include "main/lossy_utf8.h"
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

struct LossyRow {
  const char* name;
  std::string bytes;
  std::string text;
};

class LossyTable : public ::testing::TestWithParam<LossyRow> {};

TEST_P(LossyTable, ReplacesIllFormedSubsequences) {
  EXPECT_EQ(vexlo::lossy_utf8(GetParam().bytes), GetParam().text);
}

const std::string kFffd = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(
    Paths, LossyTable,
    ::testing::Values(LossyRow{"ascii", "/tmp/vexlo-update/a.deb", "/tmp/vexlo-update/a.deb"},
                      LossyRow{"well_formed_kept", "/tmp/\u067E\xF0\x9F\x98\x80", "/tmp/\u067E\xF0\x9F\x98\x80"},
                      LossyRow{"lone_high_byte", "a\xFF" "b", "a" + kFffd + "b"},
                      LossyRow{"cut_two_byte_sequence", "a\xC3", "a" + kFffd},
                      LossyRow{"maximal_subpart_is_one_replacement", "\xE2\x82" "A", kFffd + "A"},
                      LossyRow{"surrogate_bytes_each_replaced", "\xED\xA0\x80", kFffd + kFffd + kFffd},
                      LossyRow{"overlong_each_replaced", "\xC0\xAF", kFffd + kFffd},
                      LossyRow{"above_u10ffff_each_replaced", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd}),
    row_name<LossyRow>);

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

TEST(UpdateErrorText, UsesTheFixedTexts) {
  using K = vexlo::UpdateErrorKind;
  const std::pair<vexlo::UpdateError, std::string> rows[] = {
      {{K::BadInstallerName, {}}, "bad installer name"},
      {{K::UnsupportedKind, {}}, "unsupported installer kind"},
      {{K::BadBase64, {}}, "bad base64"},
      {{K::NoDownload, {}}, "no download in progress"},
      {{K::StatePoisoned, {}}, "state poisoned"},
      {{K::IncompleteDownload, {}}, "incomplete download"},
      {{K::SizeMismatch, {}}, "size mismatch"},
      {{K::StartFailed, "Exec format error"}, "Failed to start installer: Exec format error"},
      {{K::FolderNotPrivate, "/tmp/vexlo-update"}, "update folder /tmp/vexlo-update is not a private folder of this user"},
      {{K::Os, "Permission denied"}, "Permission denied"},
  };
  for (const auto& [error, text] : rows) EXPECT_EQ(vexlo::update_error_text(error), text);
}

}  // namespace
