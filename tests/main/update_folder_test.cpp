// The update commands against the real file system in a temporary folder: begin, chunks,
// install by kind (through recording stubs), the failure answers, and the folder planted by
// another user in the shared temporary directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "base64_property.h"
#include "main/delayed_exit.h"
#include "main/update_commands.h"
#include "test_support.h"

namespace {

using commands_test::Answer;
using commands_test::TempDir;
using vexlo::UpdateErrorKind;
using Records = std::vector<std::vector<std::string>>;

constexpr uid_t kOtherUser = 65534;

std::string b64(std::string_view bytes) {
  return commands_test::base64_encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

mode_t mode_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

class UpdateFolder : public ::testing::Test {
 protected:
  std::string begin(std::string_view filename, std::optional<std::uint64_t> total = std::nullopt) {
    auto path = updater_.begin(filename, total);
    if (!path) ADD_FAILURE() << "begin " << filename << ": " << vexlo::update_error_text(path.error());
    return path ? *path : std::string();
  }
  std::uint64_t chunk(std::string_view data) {
    auto written = updater_.chunk(data);
    if (!written) ADD_FAILURE() << "chunk: " << vexlo::update_error_text(written.error());
    return written ? *written : 0;
  }
  template <typename R>
  static std::string error_of(const R& result) {
    return result ? std::string("(no error)") : vexlo::update_error_text(result.error());
  }

  // A downloaded installer that records how it was started.
  void download_recording_installer(std::string_view name) {
    const std::string script = "#!/bin/sh\nprintf '%s\\0' \"$#\" \"$@\" >> '" + log_.string() + "'\n";
    const std::string encoded = b64(script);
    begin(name, script.size());
    // Three chunks, with the skipped characters the page's encoder might add.
    const std::size_t third = encoded.size() / 3 / 4 * 4;
    chunk(encoded.substr(0, third) + "\n");
    chunk(" " + encoded.substr(third, third) + "\r\n");
    chunk(encoded.substr(2 * third));
  }

  TempDir tmp_;
  std::filesystem::path folder_ = tmp_.path() / "vexlo-update";
  std::filesystem::path log_ = tmp_.path() / "started.log";
  vexlo::DownloadState state_;
  std::vector<vexlo::UpdateProgress> progress_;
  int started_ = 0;
  vexlo::Updater updater_{state_, folder_, [this](const vexlo::UpdateProgress& p) { progress_.push_back(p); },
                          [this] { ++started_; }};
};

TEST_F(UpdateFolder, BeginMakesAPrivateFolderAndAnEmptyFile) {
  EXPECT_EQ(begin("../../tmp/x/Setup 1.2.EXE", 10), (folder_ / "Setup1.2.EXE").string());
  EXPECT_EQ(mode_of(folder_), 0700u);
  EXPECT_TRUE(std::filesystem::is_regular_file(folder_ / "Setup1.2.EXE"));
  EXPECT_EQ(std::filesystem::file_size(folder_ / "Setup1.2.EXE"), 0u);
}

TEST_F(UpdateFolder, BeginCreatesMissingParents) {
  vexlo::Updater nested(state_, tmp_.path() / "a" / "b" / "vexlo-update", nullptr, nullptr);
  auto path = nested.begin("x.deb", std::nullopt);
  ASSERT_TRUE(path) << error_of(path);
  EXPECT_TRUE(std::filesystem::exists(tmp_.path() / "a" / "b" / "vexlo-update" / "x.deb"));
}

TEST_F(UpdateFolder, BadNamesCreateNothing) {
  struct Row {
    const char* filename;
    const char* error;
  };
  const Row rows[] = {{".deb", "unsupported installer kind"},
                      {"...deb", "unsupported installer kind"},
                      {"setup.rpm", "unsupported installer kind"},
                      {"dir/", "bad installer name"},
                      {"???", "bad installer name"}};
  for (const Row& row : rows) EXPECT_EQ(error_of(updater_.begin(row.filename, std::nullopt)), row.error) << row.filename;
  EXPECT_FALSE(std::filesystem::exists(folder_));
}

TEST_F(UpdateFolder, ChunksAppendAndReportProgress) {
  const std::string path = begin("app.deb", 8);
  EXPECT_EQ(chunk("QUJD"), 3u);
  EXPECT_EQ(chunk(""), 3u);
  EXPECT_EQ(chunk("RU\nZH SA==garbage"), 7u);
  EXPECT_EQ(commands_test::read_file(path), "ABCEFGH");
  ASSERT_EQ(progress_.size(), 3u);
  EXPECT_EQ(vexlo::progress_payload(progress_[0]), R"({"received":3,"total":8,"percent":38})");
  EXPECT_EQ(vexlo::progress_payload(progress_[1]), R"({"received":3,"total":8,"percent":38})");
  EXPECT_EQ(vexlo::progress_payload(progress_[2]), R"({"received":7,"total":8,"percent":88})");
}

TEST_F(UpdateFolder, UnknownTotalGivesMinusOnePercent) {
  begin("app.deb");
  chunk("QUJD");
  ASSERT_EQ(progress_.size(), 1u);
  EXPECT_EQ(vexlo::progress_payload(progress_[0]), R"({"received":3,"total":0,"percent":-1})");
}

TEST_F(UpdateFolder, ABadChunkChangesNothing) {
  const std::string path = begin("app.deb", 8);
  EXPECT_EQ(error_of(updater_.chunk("QU!D")), "bad base64");
  EXPECT_TRUE(progress_.empty());
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  EXPECT_EQ(chunk("QUJD"), 3u);
}

TEST_F(UpdateFolder, NothingBeforeBegin) {
  EXPECT_EQ(error_of(updater_.chunk("QUJD")), "no download in progress");
  EXPECT_EQ(error_of(updater_.install()), "no download in progress");
  // A bad chunk is refused before the state is looked at.
  EXPECT_EQ(error_of(updater_.chunk("!")), "bad base64");
}

TEST_F(UpdateFolder, ASecondBeginTruncatesAndStartsCountingAgain) {
  const std::string path = begin("app.deb", 6);
  chunk("QUJD");
  EXPECT_EQ(begin("app.deb", 6), path);
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  EXPECT_EQ(chunk("REVG"), 3u);
  EXPECT_EQ(commands_test::read_file(path), "DEF");
}

TEST_F(UpdateFolder, ABeginOfAnotherNameLeavesThePreviousFile) {
  const std::string first = begin("one.deb");
  chunk("QUJD");
  begin("two.deb");
  EXPECT_EQ(commands_test::read_file(first), "ABC");
}

TEST_F(UpdateFolder, InstallRefusesAnIncompleteDownload) {
  const std::string path = begin("app.deb");
  EXPECT_EQ(error_of(updater_.install()), "incomplete download");  // empty

  chunk("QUJD");
  {
    // More bytes in the file than were written through the chunks, as after a failed write.
    std::ofstream out(path, std::ios::app | std::ios::binary);
    out << "X";
  }
  EXPECT_EQ(error_of(updater_.install()), "incomplete download");

  std::filesystem::remove(path);
  EXPECT_EQ(error_of(updater_.install()), "incomplete download");
  std::filesystem::remove_all(folder_);
  EXPECT_EQ(error_of(updater_.install()), "incomplete download");
  EXPECT_EQ(started_, 0);
}

TEST_F(UpdateFolder, AChunkAfterTheFileWasRemovedAnswersTheSystemsMessage) {
  const std::string path = begin("app.deb");
  std::filesystem::remove(path);
  EXPECT_EQ(error_of(updater_.chunk("QUJD")), "No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(path));  // not created again
}

TEST_F(UpdateFolder, InstallRefusesAnotherSizeThanAnnounced) {
  begin("app.deb", 10);
  chunk("QUJD");
  EXPECT_EQ(error_of(updater_.install()), "size mismatch");
  EXPECT_EQ(started_, 0);
}

TEST_F(UpdateFolder, InstallStartsAnAppImageMadeExecutableWithoutArguments) {
  download_recording_installer("tool.AppImage");
  auto path = updater_.install();
  ASSERT_TRUE(path) << error_of(path);
  EXPECT_EQ(*path, (folder_ / "tool.AppImage").string());
  EXPECT_EQ(mode_of(folder_ / "tool.AppImage"), 0755u);
  EXPECT_EQ(started_, 1);
  ASSERT_TRUE(commands_test::wait_until([&] { return !commands_test::read_records(log_).empty(); }));
  EXPECT_EQ(commands_test::read_records(log_), (Records{{}}));
}

TEST_F(UpdateFolder, InstallStartsAnExeWithTheSilentUpdateArguments) {
  download_recording_installer("Setup.EXE");
  // Only an AppImage is made executable; an .exe runs only where the system can run one.
  EXPECT_EQ(error_of(updater_.install()), "Failed to start installer: Permission denied");
  EXPECT_EQ(started_, 0);
  ::chmod((folder_ / "Setup.EXE").c_str(), 0700);
  auto path = updater_.install();
  ASSERT_TRUE(path) << error_of(path);
  ASSERT_TRUE(commands_test::wait_until([&] { return !commands_test::read_records(log_).empty(); }));
  EXPECT_EQ(commands_test::read_records(log_), (Records{{"/S", "/UPDATE", "/R"}}));
}

TEST_F(UpdateFolder, InstallOpensADebWithTheDesktopsOpener) {
  const auto bin = tmp_.path() / "bin";
  std::filesystem::create_directory(bin);
  commands_test::write_recording_stub(bin / "xdg-open", log_, /*status=*/4);
  commands_test::ScopedEnv path_env("PATH", bin.string() + ":/usr/bin:/bin");
  begin("app.deb");
  chunk("QUJD");
  auto path = updater_.install();
  ASSERT_TRUE(path) << error_of(path);
  EXPECT_EQ(started_, 1);
  ASSERT_TRUE(commands_test::wait_until([&] { return !commands_test::read_records(log_).empty(); }));
  EXPECT_EQ(commands_test::read_records(log_), (Records{{(folder_ / "app.deb").string()}}));
  EXPECT_TRUE(commands_test::wait_until([] { return !commands_test::has_zombie_child(); }));
}

TEST_F(UpdateFolder, NothingReachesTheFileOnceTheInstallerStarted) {
  download_recording_installer("Tool.AppImage");
  ASSERT_TRUE(updater_.install());
  const auto size = std::filesystem::file_size(folder_ / "Tool.AppImage");
  EXPECT_EQ(error_of(updater_.chunk(b64("tail"))), "the installer has already been started");
  EXPECT_EQ(error_of(updater_.begin("Tool.AppImage", std::nullopt)), "the installer has already been started");
  EXPECT_EQ(error_of(updater_.begin("Other.deb", std::nullopt)), "the installer has already been started");
  EXPECT_EQ(error_of(updater_.install()), "the installer has already been started");
  EXPECT_EQ(std::filesystem::file_size(folder_ / "Tool.AppImage"), size);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "Other.deb"));
  EXPECT_EQ(started_, 1);
}

TEST_F(UpdateFolder, AnInstallerThatCannotStartIsReportedAndTheDownloadStays) {
  begin("tool.appimage");
  chunk(b64("not a program"));
  EXPECT_EQ(error_of(updater_.install()), "Failed to start installer: Exec format error");
  EXPECT_EQ(started_, 0);
  EXPECT_EQ(error_of(updater_.install()), "Failed to start installer: Exec format error");
  EXPECT_EQ(chunk(""), 13u);
}

TEST_F(UpdateFolder, APoisonedStateRefusesEveryCommand) {
  EXPECT_THROW((void)state_.with_slot([](std::optional<vexlo::InstallerDownload>&) -> bool {
    throw std::runtime_error("a holder failed");
  }),
               std::runtime_error);
  EXPECT_TRUE(state_.poisoned());
  EXPECT_EQ(error_of(updater_.begin("app.deb", std::nullopt)), "state poisoned");
  // The file was made before the state was looked at, and stays.
  EXPECT_TRUE(std::filesystem::exists(folder_ / "app.deb"));
  EXPECT_EQ(error_of(updater_.chunk("QUJD")), "state poisoned");
  EXPECT_EQ(error_of(updater_.chunk("!")), "bad base64");
  EXPECT_EQ(error_of(updater_.install()), "state poisoned");
}

// Another local user can make "vexlo-update" in the shared temporary directory before us, or
// put a link there; nothing must then be written through it.

TEST_F(UpdateFolder, AFolderThatIsALinkIsRefused) {
  const auto elsewhere = tmp_.path() / "elsewhere";
  std::filesystem::create_directory(elsewhere);
  ::chmod(elsewhere.c_str(), 0700);
  std::filesystem::create_directory_symlink(elsewhere, folder_);
  EXPECT_EQ(error_of(updater_.begin("app.deb", std::nullopt)),
            "update folder " + folder_.string() + " is not a private folder of this user");
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

TEST_F(UpdateFolder, AFileInPlaceOfTheFolderIsRefused) {
  commands_test::write_file(folder_, "x");
  EXPECT_EQ(error_of(updater_.begin("app.deb", std::nullopt)),
            "update folder " + folder_.string() + " is not a private folder of this user");
}

TEST_F(UpdateFolder, AFolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a folder of another user needs root";
  std::filesystem::create_directory(folder_);
  ASSERT_EQ(::chown(folder_.c_str(), kOtherUser, kOtherUser), 0);
  ::chmod(folder_.c_str(), 0777);
  EXPECT_EQ(error_of(updater_.begin("app.deb", std::nullopt)),
            "update folder " + folder_.string() + " is not a private folder of this user");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "app.deb"));
  // Not ours: left exactly as it was, never narrowed and used.
  EXPECT_EQ(mode_of(folder_), 0777u);
}

TEST_F(UpdateFolder, AnOpenFolderOfOursIsMadePrivate) {
  std::filesystem::create_directory(folder_);
  ::chmod(folder_.c_str(), 0777);
  EXPECT_EQ(begin("app.deb"), (folder_ / "app.deb").string());
  EXPECT_EQ(mode_of(folder_), 0700u);
}

TEST_F(UpdateFolder, AFilePlantedAsALinkIsRefusedAndItsTargetUntouched) {
  std::filesystem::create_directory(folder_);
  ::chmod(folder_.c_str(), 0700);
  const auto target = tmp_.path() / "victim";
  commands_test::write_file(target, "precious");
  std::filesystem::create_symlink(target, folder_ / "app.deb");
  EXPECT_EQ(error_of(updater_.begin("app.deb", std::nullopt)),
            "installer file " + (folder_ / "app.deb").string() + " is not a regular file of this user");
  EXPECT_EQ(commands_test::read_file(target), "precious");
}

TEST_F(UpdateFolder, AFilePlantedByAnotherUserIsRefusedAndNotTruncated) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a file of another user needs root";
  std::filesystem::create_directory(folder_);
  ::chmod(folder_.c_str(), 0700);
  commands_test::write_file(folder_ / "app.deb", "theirs", 0666);
  ASSERT_EQ(::chown((folder_ / "app.deb").c_str(), kOtherUser, kOtherUser), 0);
  EXPECT_EQ(error_of(updater_.begin("app.deb", std::nullopt)),
            "installer file " + (folder_ / "app.deb").string() + " is not a regular file of this user");
  EXPECT_EQ(commands_test::read_file(folder_ / "app.deb"), "theirs");
}

TEST_F(UpdateFolder, AFifoPlantedInPlaceOfTheFileDoesNotBlock) {
  std::filesystem::create_directory(folder_);
  ::chmod(folder_.c_str(), 0700);
  ASSERT_EQ(::mkfifo((folder_ / "app.deb").c_str(), 0666), 0);
  EXPECT_EQ(error_of(updater_.begin("app.deb", std::nullopt)),
            "installer file " + (folder_ / "app.deb").string() + " is not a regular file of this user");
}

TEST_F(UpdateFolder, AnInstallerSwappedForALinkAfterTheLastChunkIsNotStarted) {
  download_recording_installer("tool.AppImage");
  const auto swapped = tmp_.path() / "swapped";
  std::filesystem::copy_file(folder_ / "tool.AppImage", swapped);
  ::chmod(swapped.c_str(), 0755);
  std::filesystem::remove(folder_ / "tool.AppImage");
  std::filesystem::create_symlink(swapped, folder_ / "tool.AppImage");
  EXPECT_EQ(error_of(updater_.install()),
            "installer file " + (folder_ / "tool.AppImage").string() + " is not a regular file of this user");
  EXPECT_EQ(started_, 0);
  EXPECT_FALSE(std::filesystem::exists(log_));
}

TEST_F(UpdateFolder, AFolderSwappedForALinkAfterTheLastChunkIsNotUsed) {
  download_recording_installer("tool.AppImage");
  const auto moved = tmp_.path() / "moved";
  std::filesystem::rename(folder_, moved);
  std::filesystem::create_directory_symlink(moved, folder_);
  EXPECT_EQ(error_of(updater_.install()),
            "update folder " + folder_.string() + " is not a private folder of this user");
  EXPECT_EQ(error_of(updater_.chunk("QUJD")),
            "update folder " + folder_.string() + " is not a private folder of this user");
  EXPECT_EQ(started_, 0);
}

TEST_F(UpdateFolder, AHardLinkedFileIsNotStarted) {
  download_recording_installer("tool.AppImage");
  std::filesystem::create_hard_link(folder_ / "tool.AppImage", tmp_.path() / "second-name");
  EXPECT_EQ(error_of(updater_.install()),
            "installer file " + (folder_ / "tool.AppImage").string() + " is not a regular file of this user");
}

// The argument layer: the shell's readers answer their own errors before anything happens.
class UpdateArguments : public UpdateFolder {
 protected:
  Answer call(const char* command, shell::Json args) {
    Answer answer;
    shell::Resolver resolver = commands_test::recording_resolver(command, answer);
    shell::Args parsed(command, std::move(args));
    if (std::string_view(command) == "vexlo_update_begin") vexlo::update_begin(parsed, resolver, updater_);
    if (std::string_view(command) == "vexlo_update_chunk") vexlo::update_chunk(parsed, resolver, updater_);
    if (std::string_view(command) == "vexlo_update_install") vexlo::update_install(resolver, updater_);
    EXPECT_TRUE(answer.answered);
    return answer;
  }
};

TEST_F(UpdateArguments, AWrongTotalIsTheShellsError) {
  for (const shell::Json& total : {shell::Json(-1), shell::Json(1.5), shell::Json("8")}) {
    const Answer answer = call("vexlo_update_begin", {{"filename", "a.deb"}, {"total", total}});
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(answer.json.find("invalid args `total` for command `vexlo_update_begin`"), std::string::npos)
        << answer.json;
  }
  EXPECT_FALSE(std::filesystem::exists(folder_));
}

TEST_F(UpdateArguments, AnswersPathsAndCounts) {
  Answer begun = call("vexlo_update_begin", {{"filename", "a.deb"}, {"total", nullptr}});
  EXPECT_TRUE(begun.ok);
  EXPECT_EQ(begun.json, shell::Json((folder_ / "a.deb").string()).dump());
  Answer chunked = call("vexlo_update_chunk", {{"data", "QUJD"}});
  EXPECT_TRUE(chunked.ok);
  EXPECT_EQ(chunked.json, "3");
  Answer missing = call("vexlo_update_chunk", shell::Json::object());
  EXPECT_EQ(missing.json, commands_test::error_json("command vexlo_update_chunk missing required key data"));
  Answer bad = call("vexlo_update_chunk", {{"data", "%%"}});
  EXPECT_EQ(bad.json, commands_test::error_json("bad base64"));
}

TEST(DelayedExit, AsksTheLoopToEndWithStatusZero) {
  std::vector<std::string> steps;
  vexlo::delayed_exit_thread(vexlo::ExitSteps{
      [&](std::chrono::milliseconds delay) { steps.push_back("sleep " + std::to_string(delay.count())); },
      [&](int code) -> shell::Result<void> {
        steps.push_back("request " + std::to_string(code));
        return {};
      },
      [&] { steps.push_back("cleanup"); },
      [&](int code) { steps.push_back("end " + std::to_string(code)); },
  });
  EXPECT_EQ(steps, (std::vector<std::string>{"sleep 900", "request 0"}));
}

TEST(DelayedExit, EndsTheProcessItselfWhenTheLoopIsGone) {
  std::vector<std::string> steps;
  vexlo::delayed_exit_thread(vexlo::ExitSteps{
      [&](std::chrono::milliseconds delay) { steps.push_back("sleep " + std::to_string(delay.count())); },
      [&](int code) -> shell::Result<void> {
        steps.push_back("request " + std::to_string(code));
        return shell::Error{"the event loop is gone"};
      },
      [&] { steps.push_back("cleanup"); },
      [&](int code) { steps.push_back("end " + std::to_string(code)); },
  });
  EXPECT_EQ(steps, (std::vector<std::string>{"sleep 900", "request 0", "cleanup", "end 0"}));
}

}  // namespace
