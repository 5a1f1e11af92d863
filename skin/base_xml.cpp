/*
 * Wraps the rapidxml tokenizer from Boost.PropertyTree for reading language documents. ParseText
 * copies the text into an owned zero-terminated buffer, pre-scans its nesting depth, then parses
 * in place, so node names point into buffer_. Root, OffsetOf and ReadHeader all work on the last
 * parse, so every Node pointer handed out dangles after the next ParseText. Root attributes map to
 * LanguageHeader fields through a case-insensitive name table, and numbers are read the atoi way
 * with clamping.
 */
#include "skin/base_xml.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "skin/utf8.h"

namespace skin {
namespace {

namespace rapidxml = boost::property_tree::detail::rapidxml;

// The tokenizer descends one call level per element, so a document nested
// deeply enough would exhaust the stack. No language document comes near this.
constexpr int kMaxNesting = 512;

// Index of the first `marker` at or after `from`, past its end; the end of
// the text when there is none.
std::size_t SkipPast(std::string_view text, std::size_t from, std::string_view marker) {
  // A missing marker runs to the end of the text, so an unterminated comment or tag ends the scan.
  const std::size_t at = text.find(marker, from);
  return at == std::string_view::npos ? text.size() : at + marker.size();
}

// An upper bound on the element nesting of `text`, read the way the
// tokenizer reads it: comments, CDATA and instructions hold no elements,
// a tag ends at the first '>' outside quotes, "/>" closes only inside a tag.
bool NestsTooDeep(std::string_view text) {
  // Depth is floored at 0 by closing tags, so stray closing tags cannot offset later opening ones.
  int depth = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '<') {
      ++i;
      continue;
    }
    const std::string_view rest = text.substr(i);
    if (rest.starts_with("<!--")) {
      i = SkipPast(text, i + 4, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      i = SkipPast(text, i + 9, "]]>");
    } else if (rest.starts_with("<?")) {
      i = SkipPast(text, i + 2, "?>");
    } else if (rest.starts_with("<!")) {
      i = SkipPast(text, i + 2, ">");
    } else if (rest.starts_with("</")) {
      depth = std::max(depth - 1, 0);
      i = SkipPast(text, i + 2, ">");
    } else {
      // Quotes are honoured: in <a t="x>y"> the quoted '>' does not end the tag.
      std::size_t j = i + 1;
      char quote = 0;
      for (; j < text.size(); ++j) {
        const char c = text[j];
        if (quote != 0) {
          quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      // An unterminated tag counts as opening. i then passes the end and the loop stops.
      const bool self_closing = j < text.size() && text[j - 1] == '/';
      if (!self_closing && ++depth > kMaxNesting) {
        return true;
      }
      i = j + 1;
    }
  }
  return false;
}

std::vector<char> TerminatedCopy(std::string_view text) {
  // Cutting at the first zero byte makes NestsTooDeep and the tokenizer see the same text. Without
  // a zero byte, find gives npos and the whole view is kept.
  text = text.substr(0, text.find('\0'));
  std::vector<char> copy(text.begin(), text.end());
  copy.push_back('\0');
  return copy;
}

std::string_view NameOf(const BaseXml::Node& node) {
  return {node.name(), node.name_size()};
}

}  // namespace

// Both sides are lowered, so "RTL" and "rtl" find the same header field.
bool BaseXml::CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
  return AsciiLower(a) < AsciiLower(b);
}

// string_attributes_ compares names case-sensitively, unlike header_fields_.
BaseXml::BaseXml()
    : document_(std::make_unique<Document>()),
      string_attributes_{{"id", StringAttribute::kKey}, {"text", StringAttribute::kValue}},
      header_fields_{{"language", HeaderField::kLanguage},
                     {"skin_version", HeaderField::kSkinVersion},
                     {"client_version", HeaderField::kClientVersion},
                     {"leng_id", HeaderField::kLanguageId},
                     {"status", HeaderField::kStatus},
                     {"rtl", HeaderField::kRtl}} {}

BaseXml::~BaseXml() = default;

bool BaseXml::OnHeaderAttribute(const Attribute& attribute, LanguageHeader& header) {
  const std::string_view name(attribute.name(), attribute.name_size());
  const std::string_view value(attribute.value(), attribute.value_size());
  auto it = header_fields_.find(name);
  if (it == header_fields_.end()) {
    return true;
  }
  switch (it->second) {
    case HeaderField::kLanguage:
      header.language = Utf8ToWide(value);
      break;
    case HeaderField::kSkinVersion:
      header.skin_version = LeadingInteger(value);
      break;
    case HeaderField::kClientVersion:
      header.client_version = Utf8ToWide(value);
      break;
    case HeaderField::kLanguageId:
      header.language_id = LeadingInteger(value);
      break;
    case HeaderField::kStatus:
      header.status = Utf8ToWide(value);
      break;
    case HeaderField::kRtl:
      // Only "true" in any case sets right_to_left. Any other value clears it, even after an
      // earlier true.
      header.right_to_left = AsciiLower(value) == "true";
      break;
  }
  return true;
}

bool BaseXml::ParseText(std::string_view text) {
  // The old nodes point into the old buffer, so the document is cleared before buffer_ is
  // replaced.
  document_->clear();
  buffer_ = TerminatedCopy(text);
  error_what_.clear();
  error_offset_ = 0;
  error_ = false;
  // The length leaves out the terminator that TerminatedCopy appends.
  if (NestsTooDeep({buffer_.data(), buffer_.size() - 1})) {
    error_ = true;
    error_what_ = "elements nested too deeply";
    return false;
  }
  try {
    // Parsing writes into buffer_ in place, which is why each parse needs its own copy.
    document_->parse<rapidxml::parse_default>(buffer_.data());
  } catch (const rapidxml::parse_error& e) {
    document_->clear();
    error_ = true;
    error_what_ = e.what();
    const char* where = e.where<char>();
    // A position outside the buffer is not converted, so the offset stays 0.
    if (where >= buffer_.data() && where < buffer_.data() + buffer_.size()) {
      error_offset_ = static_cast<std::size_t>(where - buffer_.data());
    }
    return false;
  }
  return true;
}

const BaseXml::Node* BaseXml::Root() const {
  if (error_) {
    return nullptr;
  }
  const Node* node = document_->first_node();
  // Skips any non-element nodes ahead of the first element.
  while (node != nullptr && node->type() != rapidxml::node_element) {
    node = node->next_sibling();
  }
  return node;
}

std::size_t BaseXml::OffsetOf(const Node& node) const {
  const char* name = node.name();
  // A node whose name lies outside buffer_ answers 0.
  if (name < buffer_.data() || name >= buffer_.data() + buffer_.size()) {
    return 0;
  }
  // The name follows the '<' of its tag.
  return static_cast<std::size_t>(name - buffer_.data()) - (name > buffer_.data() ? 1 : 0);
}

bool BaseXml::ReadHeader(std::string_view text, std::string_view root_name, int min_version,
                         LanguageHeader& header) {
  if (!ParseText(text)) {
    return false;
  }
  const Node* root = Root();
  // Only the element name is lowered, so root_name must already be lower-case to match.
  if (root == nullptr || AsciiLower(NameOf(*root)) != root_name) {
    return false;
  }
  for (const Attribute* a = root->first_attribute(); a != nullptr; a = a->next_attribute()) {
    // The result is ignored. Since the call is virtual, a subclass can take further attributes
    // here.
    OnHeaderAttribute(*a, header);
  }
  // Without a skin_version attribute the default of 100 is compared.
  return header.skin_version >= min_version;
}

bool BaseXml::RootNameIs(std::string_view buffer, std::string_view name) {
  // Buffers too short to hold the 3 skipped bytes are rejected. Those bytes are skipped without
  // being checked.
  if (buffer.size() < 3) {
    return false;
  }
  BaseXml reader;
  if (!reader.ParseText(buffer.substr(3))) {
    return false;
  }
  const Node* root = reader.Root();
  return root != nullptr && AsciiLower(NameOf(*root)) == name;
}

std::optional<StringAttribute> BaseXml::StringAttributeRole(std::string_view name) const {
  auto it = string_attributes_.find(name);
  if (it == string_attributes_.end()) {
    return std::nullopt;
  }
  return it->second;
}

int LeadingInteger(std::string_view text) {
  std::size_t i = 0;
  // Blanks are space and the characters from tab through carriage return.
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Capping at INT_MAX + 1 keeps the long long from overflowing and still lets "-2147483648"
    // read exactly INT_MIN. For example, "99999999999" caps at 2147483648 and is then clamped to
    // INT_MAX.
    value = std::min<long long>(value * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
  }
  if (negative) {
    value = -value;
  }
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

}  // namespace skin
