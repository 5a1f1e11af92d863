#pragma once
// The process-wide logger of the network side.
//
// It is created disabled with empty level masks, so every log call returns
// without output until an embedding program (or a test) configures it. Lines
// look like "[2026/12/13 14:05:09] text" and go to standard output and/or to
// dated log files; files are written by flush_log(), or at once with
// immediate writing on.

#include <cstdarg>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace net {

// Level bits used by the console; a line is produced when its level shares a
// bit with the file or the console mask.
enum log_level : std::uint32_t {
  log_lifecycle = 1,     // control client and central server lookup life cycle
  log_connections = 2,   // connection registration
  log_errors = 16,       // errors and caught exceptions in the TCP core
  log_threads = 32,      // thread start and stop, core shutdown, server replies
};

struct logger_settings {
  bool enabled = false;
  bool immediate_write = false;
  bool channel_folders = false;    // each channel writes into folder + channel + "/"
  std::uint32_t file_mask = 0;
  std::uint32_t console_mask = 0;
  std::string folder;              // prefix of every file name, e.g. "/var/log/holvane/"
  std::string fixed_name;          // replaces the date in file names when set
};

class logger {
 public:
  static constexpr std::int64_t k_flush_interval_ms = 5000;
  static constexpr std::size_t k_message_size = 1000;   // at most 999 characters
  static constexpr std::size_t k_line_size = 1024;      // at most 1023 characters
  static constexpr std::size_t k_pending_limit = 10485760;

  logger();
  // Flushes once (whatever the flush interval says) and disables the logger.
  ~logger();
  logger(const logger&) = delete;
  logger& operator=(const logger&) = delete;

  // Any thread.
  void configure(const logger_settings& settings);
  logger_settings settings() const;

  // Any thread. A message of 1000 characters or more produces no line.
  void log_line(std::uint32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void vlog_line(std::uint32_t level, const char* format, std::va_list args);

  // Any thread. A line for a named channel file, kept pending like the main
  // text; the channel is forgotten `lifetime_ms` after its last line.
  void channel_line(const std::string& channel, std::uint32_t level, std::int64_t lifetime_ms,
                    const char* format, ...) __attribute__((format(printf, 5, 6)));

  // Any thread. Writes the pending texts when the flush interval has passed
  // (or always with `force`). File writing happens outside the mutex.
  void flush(bool force = false);

 private:
  struct channel {
    std::string pending;
    bool dirty = false;
    std::int64_t expires_ms = 0;
  };

  // All called with mutex_ held.
  bool format_line(std::uint32_t level, const char* format, std::va_list args, std::string& line);
  void write_main_locked(const std::string& text);

  mutable std::mutex mutex_;
  logger_settings settings_;
  std::int64_t next_flush_ms_ = 0;
  std::string pending_;
  std::map<std::string, channel> channels_;
};

// The one global logger, created on first use (before main in practice).
logger& global_logger();

// Any thread. Shorthands for the global logger.
void log_line(std::uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void flush_log();

}  // namespace net
