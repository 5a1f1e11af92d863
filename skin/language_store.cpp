/*
 * Keeps the localized string table and the registry of language pack files. ResetToDefault reads
 * the built-in pack from a resource, registers it under an empty key and merges its strings.
 * ScanLanguageFolder walks the folder and registers each ".lang" file whose header parses, keeping
 * the file open. A later read of a registered path goes through that kept file, and any other path
 * is opened afresh. ApplyDocument merges a document's string entries into the table through
 * StringTable::Offer.
 */
#include "skin/language_store.h"

#include <array>
#include <system_error>
#include <unistd.h>

#include "platform/file_io.h"
#include "platform/resources.h"
#include "skin/language_pack.h"
#include "skin/utf8.h"

namespace skin {
namespace {

namespace fs = std::filesystem;

// Deepest folder level below the language folder whose files are seen.
constexpr int kMaxScanDepth = 3;

// A string-table key and the accelerator text appended to its stored value once the default
// language has been applied.
struct Shortcut {
  const wchar_t* key;
  const wchar_t* suffix;
};
constexpr std::array<Shortcut, 6> kShortcuts{{
    {L"menu_file_new_window", L"\tCtrl+N"},
    {L"menu_file_remove_wnd", L"\tCtrl+W"},
    {L"menu_file_hide", L"\tCtrl+H"},
    {L"menu_actions_settings", L"\tCtrl+S"},
    {L"menu_help_about", L"\tCtrl+A"},
    {L"str_menu_hide_show_rooms", L"\tCtrl+Alt+H"},
}};

// Registry keys are the paths as the file system spells them: on Linux two
// names that differ in case are two files.
std::wstring KeyOf(const fs::path& path) { return Utf8ToWide(path.string()); }

// Wide paths reach the file system as their UTF-8 bytes.
fs::path FileSystemPath(std::wstring_view path) { return fs::path(WideToUtf8(path)); }

// The extension test ignores ASCII case, so "A.LANG" qualifies, while registry keys keep the
// path's own case.
bool HasLangExtension(const fs::path& path) { return AsciiLower(path.extension().string()) == ".lang"; }
bool HasXmlExtension(const fs::path& path) { return AsciiLower(path.extension().string()) == ".xml"; }

// Read-only, close-on-exec, a regular file at the path itself (no link
// followed, no wait on a FIFO); null otherwise.
std::unique_ptr<std::FILE, RegisteredLanguage::FileCloser> OpenPackFile(const fs::path& path) {
  int error = 0;
  const int fd = platform::OpenRegularFile(path.string(), error);
  if (fd < 0) {
    return nullptr;
  }
  std::unique_ptr<std::FILE, RegisteredLanguage::FileCloser> file(fdopen(fd, "rb"));
  // A failed fdopen does not take ownership of the descriptor, so it is closed here rather than
  // leaked.
  if (!file) {
    close(fd);
  }
  return file;
}

// Rewinds first, because a kept file may have been read to its end by an earlier call. Reads 16
// KiB chunks until fread returns 0, then uses ferror to tell a read error from end of file.
bool ReadWhole(std::FILE* file, std::vector<std::uint8_t>& bytes) {
  if (std::fseek(file, 0, SEEK_SET) != 0) {
    return false;
  }
  bytes.clear();
  std::array<std::uint8_t, 16384> chunk;
  std::size_t n = 0;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) {
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return std::ferror(file) == 0;
}

std::string_view ValueOf(const BaseXml::Attribute& attribute) {
  return {attribute.value(), attribute.value_size()};
}

std::string_view NameOf(const BaseXml::Node& node) { return {node.name(), node.name_size()}; }

}  // namespace

// Example: the six characters a, \, n, b, \, t become a, CR, LF, b, tab. A backslash before any
// other character, or at the end, is copied as it is. A doubled backslash is not an escape, so in
// \\n the second backslash still pairs with n.
std::wstring UnescapeLanguageText(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\\' && i + 1 < text.size()) {
      if (text[i + 1] == L'n') {
        out += L"\r\n";
        ++i;
        continue;
      }
      if (text[i + 1] == L't') {
        out += L'\t';
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

LanguageStore::LanguageStore() : LanguageStore(Settings{}) {}

LanguageStore::LanguageStore(Settings settings) : settings_(settings) {}

LanguageStore::~LanguageStore() = default;

void LanguageStore::ResetToDefault(bool clear) {
  if (clear) {
    table_.Clear();
  }
  const auto resource = platform::FindResource("BIN", settings_.default_resource);
  std::vector<std::uint8_t> document;
  // With no resource or an unreadable pack, the table is left as it stands (emptied when `clear`)
  // and nothing is registered.
  if (resource.empty() || !OpenPack(resource, document)) {
    return;
  }
  RegisteredLanguage language;
  const std::string_view text(reinterpret_cast<const char*>(document.data()), document.size());
  if (!xml_.ReadHeader(text, "lang", kMinSkinVersion, language.header)) {
    return;
  }
  Register(L"", std::move(language));
  // ApplyDocument parses the same document again. Shortcuts are appended only when it succeeded.
  if (ApplyDocument(document)) {
    AppendShortcuts();
  }
}

// The argument text + suffix is fully built before Set runs, so FindString's pointer is never used
// after the table changes.
void LanguageStore::AppendShortcuts() {
  for (const Shortcut& shortcut : kShortcuts) {
    if (const wchar_t* text = table_.FindString(shortcut.key)) {
      table_.Set(shortcut.key, text + std::wstring(shortcut.suffix));
    }
  }
}

bool LanguageStore::ScanLanguageFolder(std::wstring_view folder_name) {
  // The registry is emptied before the directory test, including the default under the empty key.
  // A failed scan therefore leaves nothing registered but still remembers the folder.
  languages_.clear();
  language_folder_ = folder_name;
  const fs::path folder = FileSystemPath(folder_name);
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    return false;
  }
  ScanFolder(folder, 0);
  return true;
}

void LanguageStore::ScanFolder(const fs::path& folder, int depth) {
  std::error_code error;
  // With the error_code overloads, an unreadable folder or a failing increment just ends that
  // folder's loop without throwing. Per-entry status errors are ignored.
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    if (it->is_directory(ignored)) {
      // The language folder is depth 0, so files down to three folder levels below it are
      // registered. The cap also bounds recursion through folders reached by symbolic links.
      if (depth < kMaxScanDepth) {
        ScanFolder(it->path(), depth + 1);
      }
    } else if (it->is_regular_file(ignored) && HasLangExtension(it->path())) {
      RegisterPath(it->path());
    }
  }
}

bool LanguageStore::ReadLanguageFile(std::wstring_view path, std::vector<std::uint8_t>& document) const {
  return ReadPack(FileSystemPath(path), document);
}

bool LanguageStore::OpenPack(std::span<const std::uint8_t> pack, std::vector<std::uint8_t>& document) const {
  if (settings_.pack_format == PackFormat::kPlainZip) {
    return ChooseLanguageDocument(pack, document);
  }
  return OpenLanguagePack(pack, settings_.cipher, document);
}

bool LanguageStore::ReadPack(const fs::path& path, std::vector<std::uint8_t>& document) const {
  // A ".xml" path counts only when plain documents are accepted. Any other extension is refused
  // before the file is opened.
  const bool plain = settings_.plain_documents == PlainDocuments::kAccepted && HasXmlExtension(path);
  if (!HasLangExtension(path) && !plain) {
    return false;
  }
  std::vector<std::uint8_t> pack;
  auto registered = languages_.find(KeyOf(path));
  // A registered entry has a null file when reopening failed at registration. It is then read by
  // path, like an unregistered one.
  if (registered != languages_.end() && registered->second.file) {
    if (!ReadWhole(registered->second.file.get(), pack)) {
      return false;
    }
  } else {
    const auto file = OpenPackFile(path);
    if (!file || !ReadWhole(file.get(), pack)) {
      return false;
    }
  }
  // A plain document is used byte for byte, with a zero byte appended, matching what
  // ChooseLanguageDocument yields.
  if (plain) {
    document = std::move(pack);
    document.push_back(0);
    return true;
  }
  return OpenPack(pack, document);
}

bool LanguageStore::RegisterLanguageFile(std::wstring_view path) { return RegisterPath(FileSystemPath(path)); }

bool LanguageStore::RegisterPath(const fs::path& path) {
  // Erasing first has two effects. ReadPack opens the path afresh instead of using the old kept
  // file, and a path that no longer reads or parses ends up unregistered.
  languages_.erase(KeyOf(path));
  std::vector<std::uint8_t> document;
  if (!ReadPack(path, document)) {
    return false;
  }
  RegisteredLanguage language;
  const std::string_view text(reinterpret_cast<const char*>(document.data()), document.size());
  if (!xml_.ReadHeader(text, "lang", kMinSkinVersion, language.header)) {
    return false;
  }
  language.path = path;
  // Kept open while registered, for reading only.
  language.file = OpenPackFile(path);
  // If the reopen above failed, the language is still registered, with a null file.
  Register(KeyOf(path), std::move(language));
  return true;
}

void LanguageStore::UnregisterLanguageFile(std::wstring_view path) { languages_.erase(KeyOf(FileSystemPath(path))); }

// insert_or_assign replaces an existing entry, and FileCloser closes that entry's kept file.
void LanguageStore::Register(std::wstring key, RegisteredLanguage language) {
  languages_.insert_or_assign(std::move(key), std::move(language));
}

bool LanguageStore::ApplyDocument(std::span<const std::uint8_t> document) {
  LanguageHeader header;
  const std::string_view text(reinterpret_cast<const char*>(document.data()), document.size());
  if (!xml_.ReadHeader(text, "lang", kMinSkinVersion, header)) {
    return false;
  }
  // Root() is walked only after ReadHeader accepted this text. Only element children named
  // "stringset" are searched, and within them only elements named "string"; other nodes are
  // skipped.
  for (const BaseXml::Node* set = xml_.Root()->first_node(); set != nullptr; set = set->next_sibling()) {
    if (set->type() != boost::property_tree::detail::rapidxml::node_element || NameOf(*set) != "stringset") {
      continue;
    }
    for (const BaseXml::Node* string = set->first_node(); string != nullptr; string = string->next_sibling()) {
      if (string->type() != boost::property_tree::detail::rapidxml::node_element ||
          NameOf(*string) != "string") {
        continue;
      }
      // When an attribute role repeats, the last one wins. A string lacking a key or value
      // attribute is still offered, with that part empty.
      std::wstring key;
      std::wstring value;
      for (const BaseXml::Attribute* a = string->first_attribute(); a != nullptr; a = a->next_attribute()) {
        const auto role = xml_.StringAttributeRole({a->name(), a->name_size()});
        if (role == StringAttribute::kKey) {
          key = Utf8ToWide(ValueOf(*a));
        } else if (role == StringAttribute::kValue) {
          value = UnescapeLanguageText(Utf8ToWide(ValueOf(*a)));
        }
      }
      table_.Offer(std::move(key), std::move(value));
    }
  }
  // True once the header passed, even when no string was found.
  return true;
}

}  // namespace skin
