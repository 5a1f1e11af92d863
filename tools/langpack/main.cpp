// holvane_langpack DOCUMENT.xml PACK.lang   build a language pack
// holvane_langpack --unpack PACK.lang       print the strings the program loads from it
//
// A pack is a ZIP archive holding the document as "lang.xml" (UTF-8 with a
// byte-order mark), enciphered with the build's AES-128-CFB key and IV. The
// document is checked through the program's own reader before it is packed.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "skin/base_xml.h"
#include "skin/language_pack.h"
#include "skin/language_store.h"
#include "skin/pack_cipher.h"
#include "skin/string_table.h"
#include "skin/utf8.h"
#include "skin/zip_reader.h"
#include "skin/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using skin::BaseXml;

// Build adds this mark when the document lacks it, because the pack stores the document as UTF-8
// with a byte-order mark.
constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr const char* kEntryName = "lang.xml";

// Reads the whole file as raw bytes. It returns false when the file cannot be opened or the stream
// fails hard, and an empty file gives empty bytes.
bool ReadFile(const fs::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Writes to PATH.tmp and renames that over the target, so an existing pack is replaced only after
// the new bytes have been flushed; a failed write leaves the target as it was.
bool WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      return false;
    }
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  return !error;
}

std::size_t LineAt(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    line += text[i] == '\n' ? 1 : 0;
  }
  return line;
}

// Returns exit status 1 so that callers can return its result directly.
int Fail(const std::string& where, const std::string& what) {
  std::cerr << where << ": " << what << '\n';
  return 1;
}

// Checks the header the way the program reads it; prints file:line errors.
bool CheckHeader(BaseXml& xml, std::string_view text, const std::string& name, skin::LanguageHeader& header) {
  if (xml.ReadHeader(text, "lang", skin::kMinSkinVersion, header)) {
    return true;
  }
  // Causes are told apart in turn: a parse error at its offset, then a missing root, then a root
  // of another name. Anything left is reported as a skin_version below the minimum.
  if (xml.HasError()) {
    Fail(name + ":" + std::to_string(LineAt(text, xml.ErrorOffset())), xml.ErrorWhat());
  } else if (xml.Root() == nullptr) {
    Fail(name, "no root element");
  } else if (skin::AsciiLower({xml.Root()->name(), xml.Root()->name_size()}) != "lang") {
    Fail(name + ":" + std::to_string(LineAt(text, xml.OffsetOf(*xml.Root()))),
         "the root element must be <lang>, not <" + std::string(xml.Root()->name()) + ">");
  } else {
    Fail(name + ":" + std::to_string(LineAt(text, xml.OffsetOf(*xml.Root()))),
         "skin_version " + std::to_string(header.skin_version) + " is below " +
             std::to_string(skin::kMinSkinVersion));
  }
  return false;
}

// Mistakes the program would pass over silently: a string without an id,
// an id given twice (the second is dropped or swaps in at random), markup
// that a later pack could never replace.
bool CheckStrings(const BaseXml& xml, std::string_view text, const std::string& name) {
  bool ok = true;
  std::map<std::string, std::size_t> seen;
  for (auto* set = xml.Root()->first_node("stringset"); set != nullptr; set = set->next_sibling("stringset")) {
    for (auto* string = set->first_node("string"); string != nullptr; string = string->next_sibling("string")) {
      const std::size_t line = LineAt(text, xml.OffsetOf(*string));
      const std::string where = name + ":" + std::to_string(line);
      const auto* id = string->first_attribute("id");
      const auto* value = string->first_attribute("text");
      if (id == nullptr || id->value_size() == 0) {
        ok = false;
        Fail(where, "<string> without an id");
        continue;
      }
      const std::string key(id->value(), id->value_size());
      if (auto [it, inserted] = seen.emplace(key, line); !inserted) {
        ok = false;
        Fail(where, "id \"" + key + "\" already defined at line " + std::to_string(it->second));
      }
      if (value == nullptr) {
        ok = false;
        Fail(where, "string \"" + key + "\" has no text attribute");
      } else if (!skin::MarkupBalanced(skin::Utf8ToWide({value->value(), value->value_size()}))) {
        ok = false;
        Fail(where, "string \"" + key + "\": <b>, <i> or <a> not closed");
      }
    }
  }
  return ok;
}

int Build(const fs::path& document_path, const fs::path& pack_path) {
  const std::string name = document_path.string();
  std::string text;
  if (!ReadFile(document_path, text)) {
    return Fail(name, "cannot read the file");
  }
  // The mark is inserted before parsing, so error offsets include its three bytes. It holds no
  // newline, so the reported lines do not change.
  if (!text.starts_with(kBom)) {
    text.insert(0, kBom);
  }
  BaseXml xml;
  skin::LanguageHeader header;
  // CheckStrings dereferences the root that a successful CheckHeader leaves in xml, so this
  // short-circuit order is required.
  if (!CheckHeader(xml, text, name, header) || !CheckStrings(xml, text, name)) {
    return 1;
  }

  skin::ZipWriter zip;
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  if (!zip.Add(kEntryName, bytes, skin::ZipWriter::Method::kSmaller)) {
    return Fail(name, "cannot compress the document");
  }
  const std::vector<std::uint8_t> archive = zip.Finish();
  std::vector<std::uint8_t> chosen;
  // Runs the program's own entry selection on the plain archive before it is enciphered, so a pack
  // is written only if ChooseLanguageDocument finds the document in it.
  if (!skin::ChooseLanguageDocument(archive, chosen)) {
    return Fail(name, "the program would not find the document in the pack");
  }
  std::vector<std::uint8_t> pack;
  if (!skin::Aes128Cfb(skin::BuiltInPackCipher(), skin::CipherDirection::kEncipher, archive, pack)) {
    return Fail(name, "the cipher failed");
  }
  if (!WriteFile(pack_path, pack)) {
    return Fail(pack_path.string(), "cannot write the pack");
  }
  return 0;
}

// Escapes byte by byte over UTF-8. Multi-byte sequences never contain these ASCII bytes, so
// non-ASCII text passes through, and each key=value line stays on one output line.
std::string Escaped(std::wstring_view text) {
  std::string out;
  for (char c : skin::WideToUtf8(text)) {
    switch (c) {
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

int Unpack(const fs::path& pack_path) {
  const std::string name = pack_path.string();
  std::string file;
  if (!ReadFile(pack_path, file)) {
    return Fail(name, "cannot read the file");
  }
  const std::span<const std::uint8_t> pack(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
  std::vector<std::uint8_t> archive;
  if (!skin::Aes128Cfb(skin::BuiltInPackCipher(), skin::CipherDirection::kDecipher, pack, archive)) {
    return Fail(name, "the cipher failed");
  }
  // The directory is read only to give a specific message when the bytes do not decipher to an
  // archive; the document is picked from the raw archive below.
  skin::ZipDirectory directory;
  if (const auto error = directory.Read(archive); error != skin::ZipError::kNone) {
    return Fail(name, std::string("does not decipher to a ZIP archive (wrong key?): ") + skin::Describe(error));
  }
  std::vector<std::uint8_t> document;
  if (!skin::ChooseLanguageDocument(archive, document)) {
    return Fail(name, "no .xml entry that begins with a byte-order mark and has the root <lang>");
  }
  const std::string_view text(reinterpret_cast<const char*>(document.data()), document.size());
  BaseXml xml;
  skin::LanguageHeader header;
  // The header is checked through the same reader the program uses, so a low skin_version is
  // refused here too. The "(document)" suffix marks the error as lying in the enciphered entry.
  if (!CheckHeader(xml, text, name + "(document)", header)) {
    return 1;
  }
  skin::LanguageStore store;
  // The store parses the strings the way the program loads them, and the listing below prints its
  // table.
  store.ApplyDocument(document);
  std::cout << "# language: " << skin::WideToUtf8(header.language) << '\n'
            << "# skin_version: " << header.skin_version << '\n'
            << "# client_version: " << skin::WideToUtf8(header.client_version) << '\n'
            << "# leng_id: " << header.language_id << '\n'
            << "# status: " << skin::WideToUtf8(header.status) << '\n'
            << "# rtl: " << (header.right_to_left ? "true" : "false") << '\n'
            << "# strings: " << store.Table().Texts().size() << '\n';
  for (const auto& [key, value] : store.Table().Texts()) {
    std::cout << Escaped(key) << '=' << Escaped(value) << '\n';
  }
  // A failed write to standard output gives exit status 1.
  return std::cout.flush() ? 0 : 1;
}

constexpr const char* kUsage =
    "usage: holvane_langpack DOCUMENT.xml PACK.lang\n"
    "       holvane_langpack --unpack PACK.lang\n"
    "       holvane_langpack --help | --version\n";

int Usage() {
  std::cerr << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Exit status is 0 on success, 1 when a read, check, cipher or write fails, and 2 for any
  // command line not matched below.
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage
              << "\nBuilds a language pack from a language document, checked through the\n"
                 "console's own reader, or prints the strings a pack holds. Packs are\n"
                 "enciphered with this build's key: the console reads only packs made by\n"
                 "the holvane_langpack of its own build.\n";
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "holvane_langpack " << HOLVANE_VERSION << "\n";
    return 0;
  }
  if (args.size() == 2 && args[0] == "--unpack") {
    return Unpack(args[1]);
  }
  // A first argument that begins with "--" is never taken as a document path, so an unknown option
  // such as --pack falls through to the usage message.
  if (args.size() == 2 && !args[0].starts_with("--")) {
    return Build(args[0], args[1]);
  }
  return Usage();
}
