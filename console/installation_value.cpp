/*
 * Loads this installation's value from "<folder>/installation", or makes a new one from the
 * kernel's random source and stores it. Parse and Format are the two halves of the text form: 32
 * lower-case hex digits and a newline, eight digits per 32-bit word, most significant digit first.
 * LoadOrCreateInstallationValue keeps a value that parses, moves a damaged one aside, and only
 * then draws random bytes, makes the folder user-only and writes the file.
 */
#include "console/installation_value.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/random.h>

#include "platform/file_io.h"
#include "platform/paths.h"

namespace console {
namespace {

std::optional<InstallationValue> Parse(const std::string& text) {
  // Exactly 33 bytes with the newline last, and upper-case digits are refused, so only the form
  // Format writes is accepted.
  if (text.size() != 33 || text[32] != '\n') return std::nullopt;
  InstallationValue value{};
  for (std::size_t i = 0; i < 32; ++i) {
    char c = text[i];
    int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    if (digit < 0) return std::nullopt;
    // Each digit shifts its word left by four: digits 0 to 7 fill value[0], 8 to 15 value[1], and
    // so on, e.g. "0000001f" gives 0x1f.
    value[i / 8] = (value[i / 8] << 4) | static_cast<std::uint32_t>(digit);
  }
  return value;
}

std::string Format(const InstallationValue& value) {
  char text[40];
  // %08x pads every word to eight digits, so the text is always the 33 bytes Parse requires; the
  // buffer needs 34 with the terminator.
  std::snprintf(text, sizeof text, "%08x%08x%08x%08x\n", value[0], value[1], value[2], value[3]);
  return text;
}

}  // namespace

std::optional<InstallationValue> LoadOrCreateInstallationValue(const std::string& folder, std::string& error) {
  std::string path = folder + "/installation";
  std::string text;
  // A valid file is 33 bytes, so the 64-byte cap turns anything much larger into kTooLarge, which
  // is handled as damaged.
  switch (platform::ReadWholeFile(path, 64, text)) {
    case platform::ReadResult::kUnavailable:
      // Saved passwords hang on this value: a passing failure is an error
      // for this start, never a reason to make a new one.
      error = "installation value " + path + " cannot be read just now: " + std::strerror(errno);
      return std::nullopt;
    case platform::ReadResult::kOk:
      // A file that reads but does not parse falls through and is moved aside like one that cannot
      // be read.
      if (auto value = Parse(text)) return value;
      [[fallthrough]];
    case platform::ReadResult::kTooLarge:
    case platform::ReadResult::kFailed:
      if (std::rename(path.c_str(), (path + ".damaged").c_str()) != 0) {
        error = "installation value " + path + " is damaged and cannot be moved aside";
        return std::nullopt;
      }
      break;
    case platform::ReadResult::kMissing:
      break;
  }
  InstallationValue value{};
  auto* bytes = reinterpret_cast<unsigned char*>(value.data());
  std::size_t filled = 0;
  // getrandom may return fewer bytes than asked or be interrupted by a signal; EINTR is retried
  // and each call continues from the count filled so far until all 16 bytes are set.
  while (filled < sizeof value) {
    ssize_t got = getrandom(bytes + filled, sizeof value - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      error = std::string("no random bytes: ") + std::strerror(errno);
      return std::nullopt;
    }
    filled += static_cast<std::size_t>(got);
  }
  if (!platform::MakePrivateFolder(folder)) {
    error = "settings folder " + folder + " cannot be made user-only";
    return std::nullopt;
  }
  if (int failure = platform::WriteFileAtomically(path, Format(value), 0600); failure != 0) {
    error = "installation value " + path + " cannot be written: " + std::strerror(failure);
    return std::nullopt;
  }
  return value;
}

}  // namespace console
