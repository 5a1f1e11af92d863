/*
 * Turns layout source text into an XmlElement tree with a single-pass recursive-descent parser,
 * and escapes text for writing attribute values back. Parser moves pos_ forward through a
 * string_view and counts newlines in Advance, so each element and attribute records the line it
 * starts on. The first Fail latches ok_, the message and the line, and every loop checks ok_ so
 * the recursion unwinds. Document handles the prolog and the one root, Element recurses into
 * children, and Reference resolves entities into attribute values.
 */
#include "tools/layoutc/xml.h"

#include <cstdint>

#include "skin/layout/wide_text.h"

namespace layoutc {
namespace {

// Bounds the recursion in Element, so deep nesting fails with a message rather than exhausting the
// stack; the root is depth 0, so 257 levels are accepted.
constexpr int kMaxDepth = 256;

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  bool Document(XmlElement& root, std::string& error) {
    // A UTF-8 byte order mark is skipped without counting toward any line.
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    bool have_root = false;
    // A failure may leave pos_ where it was, so ok_ turning false is what ends this loop.
    while (ok_) {
      SkipSpace();
      if (pos_ >= s_.size()) break;
      if (Starts("<?")) {
        SkipPast("?>", "processing instruction");
      } else if (Starts("<!--")) {
        SkipPast("-->", "comment");
      } else if (Starts("<!")) {
        Fail("declarations (<!...>) are not supported");
      } else if (Starts("<")) {
        if (have_root) {
          Fail("a second root element");
        } else {
          Element(root, 0);
          have_root = true;
        }
      } else {
        Fail("text outside the root element");
      }
    }
    if (ok_ && !have_root) Fail("no root element");
    // Only the first failure is reported, with the line that was current when it happened.
    if (!ok_) error = "line " + std::to_string(error_line_) + ": " + message_;
    return ok_;
  }

 private:
  bool Starts(std::string_view prefix) const { return s_.substr(pos_, prefix.size()) == prefix; }

  // Any step past a newline must go through Advance, or the reported lines drift; Name steps pos_
  // directly because name characters include no newline.
  void Advance(std::size_t n) {
    for (std::size_t i = 0; i < n && pos_ < s_.size(); ++i) {
      if (s_[pos_] == '\n') ++line_;
      ++pos_;
    }
  }

  void SkipSpace() {
    while (pos_ < s_.size() && IsSpace(s_[pos_])) Advance(1);
  }

  // Leaves pos_ just after `end`, so "<!-- a -->" is consumed through "-->"; without a terminator
  // pos_ stays put and the latched failure stops the caller.
  void SkipPast(std::string_view end, std::string_view what) {
    const std::size_t at = s_.find(end, pos_);
    if (at == std::string_view::npos) {
      Fail("unterminated " + std::string(what));
      return;
    }
    Advance(at + end.size() - pos_);
  }

  // Later calls made while unwinding are ignored, so the first cause is the one reported.
  void Fail(std::string message) {
    if (!ok_) return;
    ok_ = false;
    message_ = std::move(message);
    error_line_ = line_;
  }

  std::string Name() {
    const std::size_t start = pos_;
    if (pos_ >= s_.size() || !IsNameStart(s_[pos_])) {
      Fail("a name was expected");
      return {};
    }
    while (pos_ < s_.size() && IsNameChar(s_[pos_])) ++pos_;
    return std::string(s_.substr(start, pos_ - start));
  }

  // Expects pos_ on '&' and a ';' at most 12 characters further; handles the five predefined
  // entities and decimal or "#x" hex references, then moves pos_ past the ';'. For example
  // "&#x41;" appends "A".
  void Reference(std::string& out) {
    const std::size_t end = s_.find(';', pos_);
    if (end == std::string_view::npos || end - pos_ > 12) {
      Fail("unterminated character reference");
      return;
    }
    const std::string_view ref = s_.substr(pos_ + 1, end - pos_ - 1);
    if (ref == "lt") {
      out += '<';
    } else if (ref == "gt") {
      out += '>';
    } else if (ref == "amp") {
      out += '&';
    } else if (ref == "quot") {
      out += '"';
    } else if (ref == "apos") {
      out += '\'';
    } else if (ref.size() > 1 && ref[0] == '#') {
      const bool hex = ref[1] == 'x';
      const std::string_view digits = ref.substr(hex ? 2 : 1);
      std::uint32_t cp = 0;
      bool valid = !digits.empty();
      for (const char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        // Checking cp before each multiply keeps it from overflowing: at most 0x10FFFF*16+15 is
        // ever formed, which fits in 32 bits.
        if (d < 0 || cp > 0x10FFFF) {
          valid = false;
          break;
        }
        cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
      }
      // Code points above U+10FFFF and UTF-16 surrogates cannot be encoded as UTF-8, so they are
      // refused.
      if (!valid || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        Fail("invalid character reference &" + std::string(ref) + ";");
        return;
      }
      skin::wide_text::AppendUtf8(out, cp);
    } else {
      Fail("unknown entity &" + std::string(ref) + ";");
      return;
    }
    Advance(end + 1 - pos_);
  }

  void Element(XmlElement& e, int depth) {
    if (depth > kMaxDepth) {
      Fail("elements nest too deeply");
      return;
    }
    e.line = line_;
    Advance(1);  // '<'
    e.name = Name();
    while (ok_) {
      // Measured before SkipSpace, so `<a b="1"c="2">` fails: attributes must be separated by
      // white space.
      const bool spaced = pos_ < s_.size() && IsSpace(s_[pos_]);
      SkipSpace();
      if (pos_ >= s_.size()) {
        Fail("unterminated start tag <" + e.name + ">");
        return;
      }
      // A self-closing element returns here and never reaches the content loop.
      if (Starts("/>")) {
        Advance(2);
        return;
      }
      if (s_[pos_] == '>') {
        Advance(1);
        break;
      }
      if (!spaced) {
        Fail("space expected before an attribute");
        return;
      }
      XmlAttribute a;
      a.line = line_;
      a.name = Name();
      SkipSpace();
      if (!ok_ || pos_ >= s_.size() || s_[pos_] != '=') {
        Fail("'=' expected after attribute " + a.name);
        return;
      }
      Advance(1);
      SkipSpace();
      if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\'')) {
        Fail("quoted value expected for attribute " + a.name);
        return;
      }
      const char quote = s_[pos_];
      Advance(1);
      while (ok_) {
        if (pos_ >= s_.size()) {
          Fail("unterminated value of attribute " + a.name);
          return;
        }
        const char c = s_[pos_];
        if (c == quote) {
          Advance(1);
          break;
        }
        if (c == '<') {
          Fail("'<' in the value of attribute " + a.name);
          return;
        }
        if (c == '&') {
          Reference(a.value);
        } else {
          a.value += c;
          Advance(1);
        }
      }
      // The duplicate check runs once the value is read, so the error carries the line where the
      // value ended.
      if (e.Find(a.name)) {
        Fail("attribute " + a.name + " given twice");
        return;
      }
      e.attributes.push_back(std::move(a));
    }
    // Content: child elements, comments and white space only.
    while (ok_) {
      SkipSpace();
      if (pos_ >= s_.size()) {
        Fail("element <" + e.name + "> is not closed");
        return;
      }
      // The closing name must match exactly; Advance(1) also runs after a failure, which is
      // harmless because ok_ is already latched.
      if (Starts("</")) {
        Advance(2);
        const std::string closing = Name();
        SkipSpace();
        if (ok_ && closing != e.name) Fail("</" + closing + "> closes <" + e.name + ">");
        if (ok_ && (pos_ >= s_.size() || s_[pos_] != '>')) Fail("'>' expected");
        Advance(1);
        return;
      }
      if (Starts("<!--")) {
        SkipPast("-->", "comment");
      } else if (Starts("<!") || Starts("<?")) {
        Fail("unexpected markup inside <" + e.name + ">");
      } else if (s_[pos_] == '<') {
        // The reference from back() stays valid because no sibling is added until the recursive
        // call returns.
        e.children.emplace_back();
        Element(e.children.back(), depth + 1);
      } else {
        Fail("unexpected text inside <" + e.name + ">");
      }
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  int line_ = 1;
  bool ok_ = true;
  std::string message_;
  int error_line_ = 0;
};

}  // namespace

// Linear scan that returns the first match, or null when none has this name.
const XmlAttribute* XmlElement::Find(std::string_view attribute) const {
  for (const XmlAttribute& a : attributes) {
    if (a.name == attribute) return &a;
  }
  return nullptr;
}

bool ParseXml(std::string_view text, XmlElement& root, std::string& error) {
  // Cleared first so that nothing from an earlier call remains; after a failure, root holds what
  // was parsed before the error.
  root = XmlElement();
  return Parser(text).Document(root, error);
}

// Apostrophes pass through because the output is meant for double-quoted values, and bytes of 0x80
// and above are copied, which keeps UTF-8 intact. A tab becomes "&#x9;" and 0x1B becomes "&#x1B;",
// both of which Reference reads back.
std::string XmlEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (u < 0x20 || u == 0x7F) {
      out += "&#x";
      if (u >= 0x10) out += kHex[u >> 4];
      out += kHex[u & 0xF];
      out += ';';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace layoutc
