/*
 * Converts bytes to and from hex, decodes base64 and turns escaped ASCII into wide text, plus a
 * case-blind ordering. unescape_text feeds each byte to the unescaper state machine; finish() then
 * writes out any escape still pending as literal text. The other functions are independent single
 * loops.
 */
#include "net/text_helpers.h"

#include <cstdlib>
#include <locale>

namespace net {

std::string to_hex(std::string_view bytes) {
  static constexpr char k_digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // High nibble first: 0xAB becomes 'A' then 'B'.
    text.push_back(k_digits[byte >> 4]);
    text.push_back(k_digits[byte & 0x0F]);
  }
  return text;
}

std::string from_hex(std::string_view text) {
  std::string bytes;
  // One byte per pair; an odd length rounds up for the last lone character.
  bytes.reserve((text.size() + 1) / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    // At the last index of an odd-length text, substr returns the one remaining character.
    const std::string pair(text.substr(i, 2));
    bytes.push_back(static_cast<char>(std::strtol(pair.c_str(), nullptr, 16)));
  }
  return bytes;
}

namespace {

// -1 marks any character outside the alphabet; from_base64 stops there.
int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string from_base64(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) {
    ++pos;
  }
  std::string bytes;
  bytes.reserve(text.size() * 3 / 4);
  unsigned int bits = 0;
  int bit_count = 0;
  for (; pos < text.size(); ++pos) {
    const int value = base64_value(text[pos]);
    if (value < 0) {
      break;
    }
    // Each character adds 6 bits, and a byte is taken whenever 8 or more are pending. For "TQ==":
    // T (19) leaves 6 bits; Q (16) makes 12, and (1232 >> 4) & 0xFF gives 77, 'M'. Then '=' stops
    // the loop. Older bits shifted past the top are never read.
    bits = (bits << 6) | static_cast<unsigned int>(value);
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      bytes.push_back(static_cast<char>((bits >> bit_count) & 0xFF));
    }
  }
  return bytes;
}

namespace {

// The single-pass state machine of unescape_text.
class unescaper {
 public:
  void feed(char c) {
    if (in_reference_) {
      feed_reference(c);
    } else {
      feed_plain(c);
    }
  }

  // A trailing backslash or ampersand is kept literally, and an unfinished reference comes out as
  // its text.
  std::wstring finish() {
    if (pending_backslash_) out_.push_back(L'\\');
    if (pending_ampersand_) out_.push_back(L'&');
    if (in_reference_) emit_reference_text();
    return std::move(out_);
  }

 private:
  // A sixth digit abandons the reference: "&#123456" is emitted unchanged and plain text resumes.
  static constexpr std::size_t k_max_digits = 5;

  void feed_reference(char c) {
    if (c >= '0' && c <= '9') {
      digits_.push_back(c);
      if (digits_.size() > k_max_digits) {
        emit_reference_text();
        in_reference_ = false;
      }
      return;
    }
    if (c == ';') {
      if (digits_.empty()) {
        out_ += L"&#;";
      } else {
        // At most five digits reach here, so the value fits a long. Above 0xFFFF it is dropped
        // with nothing written: "&#65;" gives L'A', "&#70000;" gives nothing.
        const long value = std::strtol(digits_.c_str(), nullptr, 10);
        if (value <= 0xFFFF) {
          out_.push_back(static_cast<wchar_t>(value));
        }
      }
      in_reference_ = false;
      return;
    }
    // Any other character ends the reference as literal text. That character is emitted directly,
    // not through feed_plain, so a following '&' or '\\' is taken literally.
    emit_reference_text();
    emit(c);
    in_reference_ = false;
  }

  void feed_plain(char c) {
    // A pending '&' starts a reference only when '#' follows; otherwise it is written literally
    // and c is handled as usual.
    if (pending_ampersand_ && c != '#') {
      out_.push_back(L'&');
      pending_ampersand_ = false;
    }
    switch (c) {
      case '\\':
        // Only '&' is escapable: two backslashes both end up in the output, and "\\\\&" gives
        // "\\&".
        if (pending_backslash_) {
          out_.push_back(L'\\');  // one emitted, the other stays pending
        }
        pending_backslash_ = true;
        break;
      case '&':
        if (pending_backslash_) {
          out_.push_back(L'&');
          pending_backslash_ = false;
        } else {
          pending_ampersand_ = true;
        }
        break;
      case '#':
        // A backslash before '#' escapes nothing and is written literally.
        flush_backslash();
        if (pending_ampersand_) {
          pending_ampersand_ = false;
          in_reference_ = true;
          digits_.clear();
        } else {
          out_.push_back(L'#');
        }
        break;
      default:
        flush_backslash();
        emit(c);
        break;
    }
  }

  void flush_backslash() {
    if (pending_backslash_) {
      out_.push_back(L'\\');
      pending_backslash_ = false;
    }
  }

  void emit_reference_text() {
    out_ += L"&#";
    for (const char d : digits_) out_.push_back(static_cast<wchar_t>(d));
    digits_.clear();
  }

  // Going through unsigned char widens bytes of 0x80 and above to 0x80–0xFF instead of negative
  // values.
  void emit(char c) { out_.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c))); }

  std::wstring out_;
  std::string digits_;
  bool pending_backslash_ = false;
  bool pending_ampersand_ = false;
  bool in_reference_ = false;
};

std::string upper_case(const std::string& text, const std::locale& locale) {
  std::string upper(text);
  for (char& c : upper) c = std::toupper(c, locale);
  return upper;
}

}  // namespace

std::wstring unescape_text(std::string_view text) {
  unescaper machine;
  for (const char c : text) machine.feed(c);
  return machine.finish();
}

bool less_ignoring_case(const std::string& left, const std::string& right) {
  // A default-constructed locale is a copy of the global one, as the header states.
  const std::locale locale;
  return upper_case(left, locale) < upper_case(right, locale);
}

}  // namespace net
