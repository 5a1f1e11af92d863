#pragma once
// A small XML reader for layout sources: elements, attributes, comments and
// character references, with the line of every element and attribute kept
// for error messages. No DTDs, no CDATA, no mixed text.

#include <string>
#include <string_view>
#include <vector>

namespace layoutc {

struct XmlAttribute {
  std::string name;
  std::string value;  // UTF-8, references resolved
  int line = 0;
};

struct XmlElement {
  std::string name;
  int line = 0;
  std::vector<XmlAttribute> attributes;
  std::vector<XmlElement> children;

  const XmlAttribute* Find(std::string_view attribute) const;
};

// False with `error` as "line N: what".
bool ParseXml(std::string_view text, XmlElement& root, std::string& error);

// Escapes text for a double-quoted attribute value; control characters
// become character references so that they survive reading back.
std::string XmlEscape(std::string_view text);

}  // namespace layoutc
