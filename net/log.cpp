/*
 * Implements the logger around one mutex. format_line builds a timestamped line. vlog_line prints
 * it and queues it in pending_ according to the masks. channel_line queues per-channel text with
 * an expiry. flush swaps the pending texts and a copy of the settings out under the lock, then
 * appends to files with the lock released.
 */
#include "net/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

#include "net/clock.h"

namespace net {

namespace {

std::tm local_now() { return local_time(std::time(nullptr)); }

// The file is opened, appended and closed on each call, so a removed file is created again. EINTR
// restarts a write, and short writes continue from where they stopped.
void append_to_file(const std::string& path, const std::string& text) {
  if (text.empty()) {
    return;
  }
  // The user's own, as every file of the console: logs name rooms and
  // servers.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    return;  // an unwritable file loses the text silently
  }
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// Names folder plus the four-digit year and two-digit month and day, or folder plus fixed_name,
// then .log.
std::string main_file_name(const logger_settings& s, const std::tm& date) {
  char name[1000];
  if (s.fixed_name.empty()) {
    std::snprintf(name, sizeof name, "%s%d%02d%02d.log", s.folder.c_str(), date.tm_year + 1900,
                  date.tm_mon + 1, date.tm_mday);
  } else {
    std::snprintf(name, sizeof name, "%s%s.log", s.folder.c_str(), s.fixed_name.c_str());
  }
  return name;
}

// Empty when the channel's folder cannot be made (the text is dropped then).
std::string channel_file_name(const logger_settings& s, const std::string& channel,
                              const std::tm& date) {
  char name[1000];
  // Without channel folders, the channel name is joined to the dated name with a dash, or stands
  // in for fixed_name.
  if (!s.channel_folders) {
    if (s.fixed_name.empty()) {
      std::snprintf(name, sizeof name, "%s%d%02d%02d-%s.log", s.folder.c_str(), date.tm_year + 1900,
                    date.tm_mon + 1, date.tm_mday, channel.c_str());
    } else {
      std::snprintf(name, sizeof name, "%s%s.log", s.folder.c_str(), channel.c_str());
    }
    return name;
  }
  const std::string folder = s.folder + channel + "/";
  // An existing folder is fine; any other mkdir failure drops the text.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return {};
  }
  if (s.fixed_name.empty()) {
    std::snprintf(name, sizeof name, "%s%d%02d%02d.log", folder.c_str(), date.tm_year + 1900,
                  date.tm_mon + 1, date.tm_mday);
  } else {
    std::snprintf(name, sizeof name, "%s%s.log", folder.c_str(), s.fixed_name.c_str());
  }
  return name;
}

}  // namespace

logger::logger() = default;

// Forced, so pending text reaches the files whatever the interval says.
logger::~logger() {
  flush(/*force=*/true);
  std::lock_guard lock(mutex_);
  settings_.enabled = false;
}

void logger::configure(const logger_settings& settings) {
  std::lock_guard lock(mutex_);
  settings_ = settings;
}

logger_settings logger::settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

bool logger::format_line(std::uint32_t level, const char* format, std::va_list args,
                         std::string& line) {
  // Checking the level before formatting means a disabled logger, or a level sharing no bit with
  // either mask, costs no vsnprintf.
  if (!settings_.enabled || (level & (settings_.file_mask | settings_.console_mask)) == 0) {
    return false;
  }
  char message[k_message_size];
  const int length = std::vsnprintf(message, sizeof message, format, args);
  // vsnprintf answers the full length, so 1000 or more means the message was cut.
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof message) {
    return false;  // too long or unformattable: no line at all
  }
  const std::tm t = local_now();
  char text[k_line_size];
  const int line_length =
      std::snprintf(text, sizeof text, "[%04d/%02d/%02d %02d:%02d:%02d] %s\n", t.tm_year + 1900,
                    t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, message);
  if (line_length < 0) {
    return false;
  }
  // snprintf answers the untruncated length, so the copy is capped at the 1023 characters actually
  // in text.
  line.assign(text, std::min<std::size_t>(static_cast<std::size_t>(line_length), sizeof text - 1));
  return true;
}

void logger::log_line(std::uint32_t level, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  vlog_line(level, format, args);
  va_end(args);
}

void logger::vlog_line(std::uint32_t level, const char* format, std::va_list args) {
  std::lock_guard lock(mutex_);
  std::string line;
  if (!format_line(level, format, args, line)) {
    return;
  }
  // Console and file are chosen separately: level 2 with console mask 2 and file mask 16 prints
  // the line but keeps nothing for the files.
  if ((level & settings_.console_mask) != 0) {
    std::fputs(line.c_str(), stdout);
  }
  if ((level & settings_.file_mask) != 0) {
    pending_ += line;
    if (settings_.immediate_write) {
      write_main_locked(pending_);
      pending_.clear();
    } else if (pending_.size() > k_pending_limit) {
      next_flush_ms_ = 0;
    }
  }
}

void logger::channel_line(const std::string& channel_name, std::uint32_t level,
                          std::int64_t lifetime_ms, const char* format, ...) {
  std::lock_guard lock(mutex_);
  std::va_list args;
  va_start(args, format);
  std::string line;
  // Masking with file_mask means only the file mask decides for channel lines; a level sharing no
  // bit with it produces nothing.
  const bool produced = format_line(level & settings_.file_mask, format, args, line);
  va_end(args);
  if (!produced) {
    return;
  }
  channel& c = channels_[channel_name];
  c.pending += line;
  c.dirty = true;
  c.expires_ms = now_ms() + lifetime_ms;
}

void logger::write_main_locked(const std::string& text) {
  append_to_file(main_file_name(settings_, local_now()), text);
}

void logger::flush(bool force) {
  const std::int64_t now = now_ms();
  std::string main_text;
  std::vector<std::pair<std::string, std::string>> channel_texts;
  logger_settings settings;
  {
    std::lock_guard lock(mutex_);
    // The deadline moves on even when the logger turns out to be disabled.
    if (!force && now <= next_flush_ms_) {
      return;
    }
    next_flush_ms_ = now + k_flush_interval_ms;
    if (!settings_.enabled) {
      return;
    }
    main_text.swap(pending_);
    for (auto it = channels_.begin(); it != channels_.end();) {
      if (!it->second.pending.empty()) {
        channel_texts.emplace_back(it->first, std::move(it->second.pending));
        it->second.pending.clear();
        it->second.dirty = false;
      }
      // A channel past its expiry is erased only after its text was taken, so that text is still
      // written.
      it = it->second.expires_ms < now ? channels_.erase(it) : std::next(it);
    }
    settings = settings_;
  }
  const std::tm date = local_now();
  append_to_file(main_file_name(settings, date), main_text);
  for (const auto& [name, text] : channel_texts) {
    const std::string path = channel_file_name(settings, name, date);
    if (!path.empty()) {
      append_to_file(path, text);
    }
  }
}

// A function-local static is created on first call, with thread-safe initialization, and destroyed
// at exit, which runs the final forced flush.
logger& global_logger() {
  static logger instance;
  return instance;
}

void log_line(std::uint32_t level, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  global_logger().vlog_line(level, format, args);
  va_end(args);
}

void flush_log() { global_logger().flush(); }

}  // namespace net
