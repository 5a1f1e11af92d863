#pragma once
// CTextWithLinkTS (type 2002): a text whose "<a>...</a>" part is a link
// button of its own, a sibling placed over the link's place in the
// wrapped text, so that a click on the link is a button click.

#include <cstddef>
#include <string>

#include "toolkit/text.h"

namespace toolkit {

class CButtonTS;

class CTextWithLinkTS final : public CTextTS {
 public:
  // What the markers of a label mark; `plain` is the label without them.
  struct Parsed {
    std::wstring plain;
    bool has_link = false;
    std::size_t link_start = 0;  // in `plain`
    std::wstring link;
    std::wstring part;  // the "<u>...</u>" part inside the link
  };
  // The first "<a>".."</a>" pair, without regard to case; "<u>".."</u>"
  // inside it.
  static Parsed Parse(const std::wstring& label);

  ~CTextWithLinkTS() override;
  void Load(const skin::__packet& record, WithPlacement placement) override;
  void Place(const platform::Rect& parent) override;
  void Draw(platform::Surface& dc, int x, int y) override;
  // Parses the new label's markers and builds the link button anew.
  void SetLabel(const std::wstring& text);

  const std::wstring& GetLinkText() const { return parsed_.link; }
  const std::wstring& GetLinkPart() const { return parsed_.part; }
  CButtonTS* GetLinkButton() const;
  std::wstring LinkButtonName() const { return GetName() + L"_button"; }

 private:
  void BuildButton();
  void RemoveButton();
  // The link's rectangle in the parent's coordinates.
  platform::Rect LinkRect() const;

  Parsed parsed_;
};

}  // namespace toolkit
