#pragma once
// A text (type 2001): a string looked up by key, drawn with its font,
// colours and format flags over an optional background.

#include <cstdint>
#include <string>

#include "skin/layout/text_record.h"
#include "toolkit/object.h"

namespace platform {
class IFont;
class ITextService;
}  // namespace platform

namespace toolkit {

class CSharedToolTipTS;

class CTextTS : public CObjectTS {
 public:
  // Object flags of a text.
  static constexpr std::int32_t kFlagMultiLine = 0x100;
  static constexpr std::int32_t kFlagDottedUnderline = 0x200;
  static constexpr std::int32_t kFlagKeyIsText = 0x400;

  CTextTS() = default;
  ~CTextTS() override;

  void Load(const skin::__packet& record, WithPlacement placement) override;
  void Draw(platform::Surface& dc, int x, int y) override;
  // The text measured on one line.
  bool GetContentSize(int& width, int& height) const override;

  // Shows `text` as it stands and has the next layout measure it again.
  void SetLabel(const std::wstring& text);
  const std::wstring& GetLabel() const { return text_; }
  // Gives the text its tooltip, once: the host's shared tooltip shows the
  // text itself while the mouse rests over it (not while it is empty).
  void AttachTip();
  bool HasTip() const { return tip_ != nullptr; }

  // The colour group both colours are recoloured by ("" for none).
  void SetColourGroup(const std::wstring& group) { group_ = group; }
  const std::wstring& GetColourGroup() const { return group_; }
  std::uint32_t GetBackground() const { return record_.background; }
  void SetBackground(std::uint32_t colour) { record_.background = static_cast<std::int32_t>(colour); }
  unsigned GetFormat() const { return format_; }
  // The drawing's format flags as they stand (Load derives them from the
  // record).
  void SetFormat(unsigned format) { format_ = format; }
  const skin::TextRecord& Record() const { return record_; }

 private:
  platform::ITextService* Service() const;

  skin::TextRecord record_;
  std::wstring text_;
  std::wstring group_;
  unsigned format_ = 0;
  std::int32_t sizing_align_ = 0;  // the content-sizing bits the record had
  const platform::IFont* font_ = nullptr;
  CSharedToolTipTS* tip_ = nullptr;
};

}  // namespace toolkit
