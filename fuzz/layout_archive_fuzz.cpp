// The layout archive reader over arbitrary bytes: the whole archive, every
// nested record and text record through the typed accessors, the menu and
// font views, and the readable dump. What reads must write back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "skin/layout/layout_records.h"
#include "skin/layout/skin_storage.h"
#include "tools/layoutc/compile.h"

namespace {

// Aborts on a failed condition, so libFuzzer records the input.
void Check(bool condition) {
  if (!condition) std::abort();
}

// Stops below depth 12. Every field longer than four bytes is read again as a nested record, and
// any field that reads as a text record must write back byte for byte.
void Walk(const skin::__packet& p, int depth) {
  if (depth > 12) return;
  skin::MenuRecord menu;
  skin::ReadMenu(p, menu);
  (void)skin::ReadFontPiece(p);
  (void)p.ItemCount();
  (void)p.TextItems();
  for (const auto& [number, field] : p.Fields()) {
    (void)p.GetNumber(number);
    (void)p.GetSize(number);
    (void)p.GetRect(number);
    (void)p.GetText(number);
    skin::TextRecord text;
    if (p.GetTextRecord(number, text)) Check(skin::WriteTextRecord(text) == field.data);
    if (field.data.size() > 4) Walk(p.GetRecord(number), depth + 1);
  }
}

// Finds UTF-16 surrogate code units. A name holding them turns off the dump and compile
// comparison.
bool HasSurrogates(const std::wstring& s) {
  for (const wchar_t c : s) {
    if (c >= 0xD800 && c <= 0xDFFF) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  skin::TextRecord text;
  if (skin::ParseTextRecord(bytes, text)) Check(skin::WriteTextRecord(text) == bytes);
  Walk(skin::__packet::FromBody(bytes), 0);

  skin::SkinStorage store;
  std::string error;
  if (!store.Load(bytes, &error)) {
    // A failed load must come with error text.
    Check(!error.empty());
    return 0;
  }
  bool lossless_names = true;
  for (const auto* set : {&store.Layouts(), &store.SharedPieces()}) {
    for (const skin::tagSubItem& item : *set) {
      Walk(item.layout, 0);
      lossless_names = lossless_names && !HasSurrogates(item.name);
    }
  }
  for (const auto& [name, reference] : store.Pictures()) {
    lossless_names = lossless_names && !HasSurrogates(name) && !HasSurrogates(reference);
  }
  // Looks up the main menu with three item ids, including a negative one.
  for (const std::int32_t id : {0, -1, 30002}) (void)store.FindMenuItem(L"main_menu", id);

  // The store written out reads back the same; its dump compiles to it.
  const std::string again = skin::WriteLayoutArchive({store.Layouts().begin(), store.Layouts().end()},
                                                     {store.SharedPieces().begin(), store.SharedPieces().end()},
                                                     store.Pictures());
  skin::SkinStorage reread;
  Check(reread.Load(again));
  Check(reread.Layouts().size() == store.Layouts().size() && reread.Pictures() == store.Pictures());
  // Compiles the dump only when every name survived without surrogates, and requires the result to
  // match the archive that was written out.
  if (lossless_names) {
    std::vector<std::string> problems;
    std::string compiled;
    Check(layoutc::CompileSources({{"dump.xml", layoutc::DumpStorage(store, problems)}}, compiled, error));
    Check(compiled == again);
  }
  return 0;
}
