/*
 * Tests the logger. configure installs logger_settings. log_line formats a message and stamps it
 * with the local date and time. The line goes to a file, the console or both when its level bit is
 * in the matching mask, and channel_line writes to a named side file. Lines wait for flush, which
 * writes at most once per interval unless forced, or are written at once with immediate_write.
 * Destruction flushes what is pending. The fixture gives each test its own empty temporary folder,
 * named by process and test, and removes it afterwards.
 */
#include "net/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Reads a file whole in binary. A missing file gives an empty string, so a find for expected text
// then fails.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Today's local date as YYYYMMDD, the name the logger uses for a dated file.
std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char text[64];
  std::snprintf(text, sizeof text, "%d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return text;
}

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test name keeps different tests' folders apart. Removing first clears leftovers of an
    // earlier run with the same process id.
    folder_ = fs::temp_directory_path() /
              ("holvane_log_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  net::logger_settings file_settings(std::uint32_t file_mask) const {
    net::logger_settings s;
    s.enabled = true;
    s.file_mask = file_mask;
    // folder is used as a prefix to file names, so it needs its trailing slash.
    s.folder = folder_.string() + "/";
    return s;
  }

  // Counts every entry below the folder, files and subfolders alike, to show whether anything was
  // created.
  std::size_t file_count() const {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::recursive_directory_iterator(folder_)) ++n;
    return n;
  }

  fs::path folder_;
};

// The global logger must write nothing to file or console for any of the 32 level bits, or all at
// once. It must also report itself disabled with both masks empty.
TEST_F(LoggerTest, TheGlobalLoggerIsSilentAsCreated) {
  const fs::path previous = fs::current_path();
  fs::current_path(folder_);  // an empty folder prefix writes into the working folder
  ::testing::internal::CaptureStdout();
  for (std::uint32_t bit = 0; bit < 32; ++bit) {
    net::log_line(1u << bit, "level %u", 1u << bit);
  }
  net::log_line(0xFFFFFFFF, "every level");
  net::flush_log();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  // The working folder is restored before counting. That folder is where any stray file would have
  // landed.
  fs::current_path(previous);
  EXPECT_EQ(file_count(), 0u);
  const net::logger_settings settings = net::global_logger().settings();
  EXPECT_FALSE(settings.enabled);
  EXPECT_EQ(settings.file_mask, 0u);
  EXPECT_EQ(settings.console_mask, 0u);
}

TEST_F(LoggerTest, FileMaskSelectsLevelsAndLinesAreStamped) {
  net::logger log;
  log.configure(file_settings(net::log_errors));
  // Only the log_errors line passes the mask, so the file is exactly one stamped line ending in a
  // newline.
  log.log_line(net::log_errors, "server: cannot connect()=%d", 111);
  log.log_line(net::log_threads, "threads: %s started", "SERVER_WORK_THREAD");
  log.flush();
  const std::string text = read_text(folder_ / (today() + ".log"));
  EXPECT_TRUE(std::regex_match(
      text, std::regex(R"(\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\] server: cannot connect\(\)=111\n)")))
      << text;
}

// Messages of 1000 characters or more are dropped, not shortened. A 999-character one gives 22
// stamp characters, the text and a newline: 1022 bytes.
TEST_F(LoggerTest, MessagesOf1000CharactersOrMoreProduceNoLine) {
  net::logger log;
  net::logger_settings s = file_settings(net::log_errors);
  s.immediate_write = true;
  log.configure(s);
  log.log_line(net::log_errors, "%s", std::string(1000, 'a').c_str());
  log.log_line(net::log_errors, "%s", std::string(5000, 'b').c_str());
  // With immediate_write an accepted line would already be on disk, so the absence of any file
  // shows both long ones were refused.
  EXPECT_EQ(file_count(), 0u);
  log.log_line(net::log_errors, "%s", std::string(999, 'c').c_str());
  const std::string text = read_text(folder_ / (today() + ".log"));
  EXPECT_EQ(text.size(), 22u + 999u + 1u);
  EXPECT_EQ(text.find('a'), std::string::npos);
}

// With no file mask and no folder, only the console gets the lifecycle line, after the stamp
// closing with "] ".
TEST_F(LoggerTest, ConsoleMaskPrintsToStandardOutput) {
  net::logger log;
  net::logger_settings s;
  s.enabled = true;
  s.console_mask = net::log_lifecycle;
  log.configure(s);
  ::testing::internal::CaptureStdout();
  log.log_line(net::log_lifecycle, "Control client: started");
  log.log_line(net::log_connections, "not this one");
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("] Control client: started\n"), std::string::npos);
  EXPECT_EQ(out.find("not this one"), std::string::npos);
}

TEST_F(LoggerTest, FlushWritesAtMostEveryFiveSecondsUnlessForced) {
  net::logger log;
  net::logger_settings s = file_settings(net::log_errors);
  s.fixed_name = "core";
  log.configure(s);
  log.log_line(net::log_errors, "first");
  // The first flush writes and starts the interval. The second, right after, leaves "second"
  // pending until the forced flush.
  log.flush();
  log.log_line(net::log_errors, "second");
  log.flush();  // within the interval: stays pending
  EXPECT_EQ(read_text(folder_ / "core.log").find("second"), std::string::npos);
  log.flush(/*force=*/true);
  EXPECT_NE(read_text(folder_ / "core.log").find("second"), std::string::npos);
}

TEST_F(LoggerTest, DestructionFlushesPendingLines) {
  {
    net::logger log;
    net::logger_settings s = file_settings(net::log_errors);
    s.fixed_name = "core";
    log.configure(s);
    log.log_line(net::log_errors, "first");
    log.flush();
    // Still pending after the first flush, this line reaches the file only through the destructor.
    log.log_line(net::log_errors, "last words");
  }
  EXPECT_NE(read_text(folder_ / "core.log").find("last words"), std::string::npos);
}

TEST_F(LoggerTest, ChannelFilesFollowTheNamingRules) {
  const struct {
    bool channel_folders;
    const char* fixed_name;
    std::string main_file;
    std::string channel_file;
  } cases[] = {
      {false, "", today() + ".log", today() + "-sessions.log"},
      {false, "core", "core.log", "sessions.log"},
      {true, "", today() + ".log", "sessions/" + today() + ".log"},
      {true, "core", "core.log", "sessions/core.log"},
  };
  // With channel_folders, a channel goes into a subfolder named after it, using the main file's
  // name. Otherwise it sits beside the main file, as date-name.log or, under a fixed name, as
  // name.log.
  for (const auto& c : cases) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    net::logger log;
    net::logger_settings s = file_settings(net::log_errors);
    s.channel_folders = c.channel_folders;
    s.fixed_name = c.fixed_name;
    log.configure(s);
    log.log_line(net::log_errors, "main line");
    log.channel_line("sessions", net::log_errors, 60000, "channel line %d", 7);
    log.channel_line("sessions", net::log_threads, 60000, "filtered");
    log.flush();
    EXPECT_NE(read_text(folder_ / c.main_file).find("main line"), std::string::npos) << c.main_file;
    const std::string channel = read_text(folder_ / c.channel_file);
    EXPECT_NE(channel.find("channel line 7"), std::string::npos) << c.channel_file;
    // Channel lines pass the same file mask and are never copied into the main file.
    EXPECT_EQ(channel.find("filtered"), std::string::npos);
    EXPECT_EQ(channel.find("main line"), std::string::npos);
    // Logs name rooms and servers: the user's own, whatever the umask.
    for (const std::string& file : {c.main_file, c.channel_file}) {
      // Files must be exactly owner read and write, and the channel folder owner-only.
      EXPECT_EQ(fs::status(folder_ / file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
          << file;
    }
    if (c.channel_folders) {
      EXPECT_EQ(fs::status(folder_ / "sessions").permissions() & fs::perms::all, fs::perms::owner_all);
    }
  }
}

}  // namespace
