#pragma once
// The thin layer around the XML tokenizer through which language documents
// are read: parse a document held in memory, check its root element and read
// the root's attributes into a language header.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/property_tree/detail/rapidxml.hpp>

namespace skin {

struct LanguageHeader {
  std::wstring language = L"Default";
  int skin_version = 100;
  std::wstring client_version = L"1.1.100";
  int language_id = -1;
  std::wstring status;
  bool right_to_left = false;
};

// Roles of the attributes of a <string> element.
enum class StringAttribute { kKey, kValue };

class BaseXml {
 public:
  using Node = boost::property_tree::detail::rapidxml::xml_node<char>;
  using Attribute = boost::property_tree::detail::rapidxml::xml_attribute<char>;

  BaseXml();
  virtual ~BaseXml();
  BaseXml(const BaseXml&) = delete;
  BaseXml& operator=(const BaseXml&) = delete;

  // Stores one root attribute into `header` as the header table says; names
  // outside the table are ignored. Always true.
  virtual bool OnHeaderAttribute(const Attribute& attribute, LanguageHeader& header);

  // Parses a private copy of `text` (up to its first zero byte). A parse
  // error sets the error flag and answers false; it is never shown.
  bool ParseText(std::string_view text);

  // ParseText, then checks that the first element's lower-cased name equals
  // `root_name` and reads its attributes into `header` in document order.
  // True only when all of that holds and header.skin_version >= min_version.
  // The document stays parsed so the caller can walk Root()'s children.
  bool ReadHeader(std::string_view text, std::string_view root_name, int min_version,
                  LanguageHeader& header);

  // Whether the first element of the text that starts 3 bytes into `buffer`
  // (after the byte-order mark a pack entry begins with) is named `name`,
  // lower-cased. Leaves this object's document alone.
  static bool RootNameIs(std::string_view buffer, std::string_view name);

  // The first element of the last parsed document, or null.
  const Node* Root() const;

  bool HasError() const { return error_; }
  // For build tools: what the tokenizer reported and at which byte offset of
  // the text passed to ParseText. Empty and 0 after a successful parse.
  const std::string& ErrorWhat() const { return error_what_; }
  std::size_t ErrorOffset() const { return error_offset_; }
  // Byte offset of a node of the current document in the parsed text.
  std::size_t OffsetOf(const Node& node) const;

  std::optional<StringAttribute> StringAttributeRole(std::string_view name) const;

 private:
  enum class HeaderField { kLanguage, kSkinVersion, kClientVersion, kLanguageId, kStatus, kRtl };
  struct CaseInsensitiveLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  using Document = boost::property_tree::detail::rapidxml::xml_document<char>;

  std::unique_ptr<Document> document_;
  std::vector<char> buffer_;
  bool error_ = false;
  std::string error_what_;
  std::size_t error_offset_ = 0;
  std::map<std::string, StringAttribute, std::less<>> string_attributes_;
  std::map<std::string, HeaderField, CaseInsensitiveLess> header_fields_;
};

// atoi's reading of a decimal: leading blanks, a sign, then digits up to the
// first non-digit; no digits give 0. Values beyond int are clamped.
int LeadingInteger(std::string_view text);

}  // namespace skin
