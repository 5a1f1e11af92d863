#pragma once
// A text service with fixed metrics (6 px a character, 14 px a line) that
// draws nothing: for tests that lay out or measure text without a font
// engine.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace platform::testing {

class FixedFont final : public IFont {
 public:
  int PixelSize() const override { return 12; }
  int Ascent() const override { return 10; }
  int Height() const override { return 14; }
  std::int32_t Style() const override { return 0; }
};

class FixedText final : public ITextService {
 public:
  std::wstring ResolvedFamily(const IFont&) const override { return L"fixed"; }
  Size Measure(const IFont&, std::wstring_view text) const override {
    return Size{static_cast<int>(text.size()) * 6, 14};
  }
  Size MeasureWrapped(const IFont& font, std::wstring_view text, int) const override { return Measure(font, text); }
  void Draw(Surface&, const IFont&, std::wstring_view, const Rect&, unsigned, std::uint32_t) const override {}

 protected:
  std::unique_ptr<IFont> CreateFont(std::wstring_view, int, std::int32_t) override {
    return std::make_unique<FixedFont>();
  }
};

}  // namespace platform::testing
