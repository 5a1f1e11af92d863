/*
 * Turns a RegistryTree into the version 1 text and back. SerializeRegistry writes the header, then
 * SerializeKey walks the tree depth first, writing each key line followed by its value lines, and
 * finally appends an end line with the CRC-32 of all the preceding text. ParseRegistry reads the
 * same text line by line, uses LineReader to split each line into a keyword and quoted fields, and
 * rebuilds the tree through CreateKey and SetValue. It accepts the result only when the end line's
 * checksum matches and nothing follows it. Escaping in AppendQuoted and unescaping in
 * LineReader::Quoted must stay exact inverses, as must Hex and DecodeHex.
 */
#include "platform/registry_format.h"

#include <array>
#include <utility>

namespace platform {
namespace {

constexpr std::string_view kHeader = "holvane-registry 1\n";
// Upper-case digits only: HexDigit rejects lower case, so the writer and the reader must both use
// this table.
constexpr char kHex[] = "0123456789ABCDEF";
// The longest line: a value name and its data, both fully escaped, plus keywords.
constexpr std::size_t kMaxLineLength = 4 * (kMaxValueNameLength + 2 * kMaxValueDataLength) + 64;

// Each byte becomes one, two or four characters. Printable ASCII stays as it is, '"' and '\' get a
// backslash, and anything else becomes \xHH, so a tab (0x09) is written \x09.
void AppendQuoted(std::string& out, std::string_view bytes) {
  out += '"';
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  out += '"';
}

// Writes two upper-case digits per byte, high nibble first, so the bytes 01 FF become "01FF".
std::string Hex(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  return out;
}

// Fills the 8 digits from the right, four bits at a time, so 42 gives "0000002A" and leading zeros
// are always kept.
std::string Hex32(std::uint32_t value) {
  std::string out(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = kHex[value & 0xF];
  return out;
}

// Key paths are rebuilt from the names on the way down, joined by '\'. The root itself gets no
// line; only its descendants do.
void SerializeKey(std::string& out, const RegistryKey& key, const std::string& path) {
  for (const auto& [name, subkey] : key.subkeys()) {
    std::string child = path.empty() ? name : path + "\\" + name;
    out += "key ";
    AppendQuoted(out, child);
    out += '\n';
    for (const auto& [value_name, value] : subkey.values()) {
      switch (value.type) {
        case RegistryType::kString: out += "string "; break;
        case RegistryType::kBinary: out += "binary "; break;
        case RegistryType::kDword: out += "dword "; break;
      }
      AppendQuoted(out, value_name);
      out += ' ';
      if (value.type == RegistryType::kString) {
        AppendQuoted(out, value.data);
      } else if (value.type == RegistryType::kDword) {
        // The numeric value is written, not the stored bytes. A DWORD whose data is not 4 bytes
        // comes out as 00000000.
        AppendQuoted(out, Hex32(value.AsDword().value_or(0)));
      } else {
        AppendQuoted(out, Hex(value.data));
      }
      out += '\n';
    }
    // Recursing only after the key's own values puts every parent before its children. The parser
    // depends on this order: a child listed first would create its parent implicitly, and the
    // parent's own line would then count as listed twice.
    SerializeKey(out, subkey, child);
  }
}

// Maps '0'–'9' and 'A'–'F' to 0–15 and anything else to -1, which every caller treats as a parse
// failure.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower case is not written, so it is not accepted
}

// A cursor over one line; every read checks what is left.
class LineReader {
 public:
  // The view points into the caller's text, which must outlive the reader.
  explicit LineReader(std::string_view line) : rest_(line) {}

  // Takes everything up to the next space, or the rest of the line, and leaves the space itself
  // for Space(). It returns false when the word is empty, as for a line that begins with a space.
  bool Word(std::string_view& word) {
    std::size_t space = rest_.find(' ');
    word = rest_.substr(0, space);
    rest_.remove_prefix(space == std::string_view::npos ? rest_.size() : space);
    return !word.empty();
  }
  bool Space() {
    if (rest_.empty() || rest_[0] != ' ') return false;
    rest_.remove_prefix(1);
    return true;
  }
  // Decodes one quoted field into out and stops just after the closing quote; "a\x01" yields the
  // two bytes 'a' and 0x01. It fails on an unknown escape, a raw non-printable byte, a missing
  // closing quote, or more than limit decoded bytes.
  bool Quoted(std::string& out, std::size_t limit) {
    out.clear();
    if (rest_.empty() || rest_[0] != '"') return false;
    std::size_t i = 1;
    while (i < rest_.size()) {
      char c = rest_[i];
      auto byte = static_cast<unsigned char>(c);
      if (c == '"') {
        rest_.remove_prefix(i + 1);
        return true;
      }
      // This is checked before each byte is added, so exactly limit bytes still pass when the
      // closing quote follows.
      if (out.size() == limit) return false;
      if (c == '\\') {
        if (i + 1 >= rest_.size()) return false;
        char next = rest_[i + 1];
        if (next == '"' || next == '\\') {
          out += next;
          i += 2;
        } else if (next == 'x' && i + 3 < rest_.size() && HexDigit(rest_[i + 2]) >= 0 && HexDigit(rest_[i + 3]) >= 0) {
          out += static_cast<char>(HexDigit(rest_[i + 2]) * 16 + HexDigit(rest_[i + 3]));
          i += 4;
        } else {
          return false;
        }
      } else if (byte >= 0x20 && byte < 0x7F) {
        out += c;
        ++i;
      } else {
        return false;
      }
    }
    // The line ended without a closing quote.
    return false;
  }
  bool AtEnd() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

// Odd lengths are refused; an empty string decodes to no bytes and succeeds.
bool DecodeHex(std::string_view hex, std::string& bytes) {
  if (hex.size() % 2 != 0) return false;
  bytes.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int high = HexDigit(hex[i]);
    int low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes += static_cast<char>(high * 16 + low);
  }
  return true;
}

}  // namespace

// Standard reflected CRC-32 with polynomial 0xEDB88320, whose initial value and final XOR are both
// all ones. The byte table is built once, on the first call.
std::uint32_t Crc32(std::string_view bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char c : bytes) crc = table[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::string SerializeRegistry(const RegistryTree& tree) {
  std::string out(kHeader);
  SerializeKey(out, tree.root(), "");
  // The checksum covers the header and every key and value line, but not the end line itself.
  // ParseRegistry recomputes it over the same span.
  out += "end " + Hex32(Crc32(out)) + "\n";
  return out;
}

std::optional<RegistryTree> ParseRegistry(std::string_view text, std::string& error) {
  // Fills error and returns std::nullopt, so each check below can simply return fail(...).
  auto fail = [&error](std::size_t line, std::string_view what) {
    error = "line " + std::to_string(line) + ": " + std::string(what);
    return std::nullopt;
  };
  if (text.size() > kMaxRegistryFileSize) return fail(0, "file too large");
  if (text.substr(0, kHeader.size()) != kHeader) return fail(1, "not a version 1 store");

  RegistryTree tree;
  RegistryKey* current = nullptr;
  std::size_t offset = kHeader.size();
  std::size_t line_number = 1;
  std::string name;
  std::string data;
  std::string bytes;
  while (true) {
    ++line_number;
    std::size_t newline = text.find('\n', offset);
    // Every line, including the end line, must end in '\n', so text without a final newline is
    // reported here.
    if (newline == std::string_view::npos) return fail(line_number, "missing end line (truncated file)");
    std::string_view line = text.substr(offset, newline - offset);
    if (line.size() > kMaxLineLength) return fail(line_number, "line too long");
    LineReader reader(line);
    std::string_view keyword;
    if (!reader.Word(keyword)) return fail(line_number, "empty line");

    if (keyword == "end") {
      std::string_view crc;
      if (!reader.Space() || !reader.Word(crc) || !reader.AtEnd() || crc.size() != 8) {
        return fail(line_number, "malformed end line");
      }
      // text.substr(0, offset) is everything before the end line, exactly the span
      // SerializeRegistry checksummed.
      if (crc != Hex32(Crc32(text.substr(0, offset)))) return fail(line_number, "checksum mismatch");
      // A single byte after the end line's newline is enough to reject the file.
      if (newline + 1 != text.size()) return fail(line_number + 1, "data after the end line");
      return tree;
    }
    if (keyword == "key") {
      // A key path holds at most kMaxKeyDepth names, each with one separator, which bounds its
      // quoted length. SplitKeyPath below does the exact check.
      if (!reader.Space() || !reader.Quoted(name, kMaxKeyDepth * (kMaxKeyNameLength + 1)) || !reader.AtEnd()) {
        return fail(line_number, "malformed key line");
      }
      if (SplitKeyPath(name).empty()) return fail(line_number, "invalid key path");
      // Duplicates are caught here because CreateKey would otherwise silently return the existing
      // key.
      if (tree.FindKey(name) != nullptr) return fail(line_number, "key listed twice");
      current = tree.CreateKey(name);
      // The path is already valid at this point, so a null result means the key limit was reached.
      if (current == nullptr) return fail(line_number, "too many keys");
    } else {
      RegistryType type;
      if (keyword == "string") {
        type = RegistryType::kString;
      } else if (keyword == "binary") {
        type = RegistryType::kBinary;
      } else if (keyword == "dword") {
        type = RegistryType::kDword;
      } else {
        return fail(line_number, "unknown record");
      }
      // Each value attaches to the most recent key line.
      if (current == nullptr) return fail(line_number, "value before any key");
      // Binary and DWORD data arrive as hex, two characters per byte, so their limit is doubled.
      std::size_t data_limit = type == RegistryType::kString ? kMaxValueDataLength : 2 * kMaxValueDataLength;
      if (!reader.Space() || !reader.Quoted(name, kMaxValueNameLength) || !reader.Space() ||
          !reader.Quoted(data, data_limit) || !reader.AtEnd()) {
        return fail(line_number, "malformed value line");
      }
      if (name.empty()) return fail(line_number, "empty value name");
      if (current->FindValue(name) != nullptr) return fail(line_number, "value listed twice");
      RegistryValue value;
      value.type = type;
      if (type == RegistryType::kString) {
        value.data = data;
      } else if (!DecodeHex(data, bytes) || (type == RegistryType::kDword && bytes.size() != 4)) {
        return fail(line_number, "malformed hexadecimal data");
      } else if (type == RegistryType::kDword) {
        std::uint32_t number = 0;
        // Hex digits come most significant first: "0000002A" decodes to the bytes 00 00 00 2A and
        // gives 42, which Dword then stores in its own byte order.
        for (char c : bytes) number = (number << 8) | static_cast<unsigned char>(c);
        value = RegistryValue::Dword(number);
      } else {
        value.data = bytes;
      }
      if (!current->SetValue(name, std::move(value))) return fail(line_number, "too many values in a key");
    }
    offset = newline + 1;
  }
}

}  // namespace platform
