/*
 * CTextWithLinkTS shows a label that may hold one link marked with <a>…</a>, optionally with
 * <u>…</u> inside it. The tags are stripped and the plain text is drawn through CTextTS. For the
 * link it adds a button, named LinkButtonName(), as a sibling in the same parent. SetLabel
 * re-parses the label, replaces that button, and relies on Place to lay the button over LinkRect,
 * the link's computed rectangle. Draw then paints the text only around the button, so the button
 * alone paints the link.
 */
#include "toolkit/text_link.h"

#include <algorithm>
#include <cwctype>

#include "platform/text.h"
#include "toolkit/button.h"
#include "toolkit/container.h"
#include "toolkit/flags.h"
#include "toolkit/host.h"

namespace toolkit {

namespace {

// This is a plain case-insensitive scan from `from`, comparing characters with towlower. It
// returns npos when `what` is longer than the text or does not occur.
std::size_t FindNoCase(const std::wstring& text, std::wstring_view what, std::size_t from) {
  if (what.size() > text.size()) return std::wstring::npos;
  for (std::size_t i = from; i + what.size() <= text.size(); ++i) {
    bool same = true;
    for (std::size_t k = 0; k < what.size() && same; ++k) {
      same = std::towlower(static_cast<wint_t>(text[i + k])) == std::towlower(static_cast<wint_t>(what[k]));
    }
    if (same) return i;
  }
  return std::wstring::npos;
}

constexpr std::int32_t kUnderline = 0x200;

}  // namespace

CTextWithLinkTS::Parsed CTextWithLinkTS::Parse(const std::wstring& label) {
  Parsed p;
  // Only the first <a> and the first </a> after it count, and tags match in any case. Without a
  // closing tag the whole label, tags and all, becomes plain text.
  const std::size_t open = FindNoCase(label, L"<a>", 0);
  const std::size_t close = open == std::wstring::npos ? open : FindNoCase(label, L"</a>", open + 3);
  if (close == std::wstring::npos) {
    p.plain = label;
    return p;
  }
  // For example, "Read <a>the <u>terms</u></a> now" gives link_start 5, part "terms", link "the
  // terms" and plain "Read the terms now".
  std::wstring link = label.substr(open + 3, close - open - 3);
  const std::size_t u_open = FindNoCase(link, L"<u>", 0);
  const std::size_t u_close = u_open == std::wstring::npos ? u_open : FindNoCase(link, L"</u>", u_open + 3);
  if (u_close != std::wstring::npos) {
    p.part = link.substr(u_open + 3, u_close - u_open - 3);
    link = link.substr(0, u_open) + p.part + link.substr(u_close + 4);
  }
  p.has_link = true;
  p.link_start = open;
  p.link = link;
  p.plain = label.substr(0, open) + link + label.substr(close + 4);
  return p;
}

CTextWithLinkTS::~CTextWithLinkTS() = default;

void CTextWithLinkTS::Load(const skin::__packet& record, WithPlacement placement) {
  CTextTS::Load(record, placement);
  // Running the loaded string through SetLabel parses its tags and builds the link button.
  SetLabel(GetLabel());
}

void CTextWithLinkTS::SetLabel(const std::wstring& text) {
  parsed_ = Parse(text);
  // The base class sees only the tag-free text, so measuring and drawing never include the markup.
  CTextTS::SetLabel(parsed_.plain);
  // An old button is removed even when the new label has no link, so a stale link never stays
  // behind.
  RemoveButton();
  BuildButton();
}

CButtonTS* CTextWithLinkTS::GetLinkButton() const {
  if (GetParent() == nullptr || !parsed_.has_link) return nullptr;
  // The button is found by name in the parent; a child with that name that is not a CButtonTS
  // yields null.
  return dynamic_cast<CButtonTS*>(GetParent()->FindChild(LinkButtonName()));
}

void CTextWithLinkTS::RemoveButton() {
  if (GetParent() != nullptr) GetParent()->RemoveChild(LinkButtonName(), true);
}

void CTextWithLinkTS::BuildButton() {
  CContainerBaseTS* parent = GetParent();
  if (parent == nullptr || !parsed_.has_link) return;
  // The caption takes its face, size and font flags from this text's record, with its own link
  // colour and the underline bit added.
  const skin::TextRecord& mine = Record();
  skin::TextRecord caption;
  caption.name = L"text";
  caption.align = 0x30;
  caption.flags = 0x40A;  // visible, transparent, the key is the text
  caption.key = parsed_.link;
  caption.format = platform::kTextSingleLine | platform::kTextNoPrefix;
  caption.color = mine.link_color;
  caption.face = mine.face;
  caption.size = mine.size;
  caption.font_flags = mine.font_flags | kUnderline;
  skin::__packet text(skin::kTextType);
  text.SetText(skin::field::kName, caption.name);
  text.SetNumber(skin::field::kAlign, caption.align);
  text.SetNumber(skin::field::kFlags, caption.flags);
  text.SetTextRecord(skin::field::text::kRecord, caption);

  skin::__packet button(skin::kButtonType);
  button.SetText(skin::field::kName, LinkButtonName());
  button.SetNumber(skin::field::kAlign, 0x3);
  button.SetNumber(skin::field::kFlags, 0x1008 | (GetFlags() & kFlagDisabled));  // visible, hand cursor
  // The button carries the record's id, and it copies this text's disabled flag.
  button.SetNumber(skin::field::kId, mine.id);
  button.SetRecord(skin::field::button::kCaption, text);
  // The parent's factory builds the button; if it yields nothing, the text stays without one.
  std::unique_ptr<CObjectTS> object = parent->GetFactory()(*parent, button);
  if (object == nullptr) return;
  // The pointer is kept before the move, because AddChild takes ownership.
  CObjectTS* raw = object.get();
  parent->AddChild(std::move(object));
  raw->SetVisible(IsVisible());
  if (platform::IPlatformWindow* w = raw->GetWindow()) w->Raise();
}

// The rectangle uses the same coordinates as GetRect, with one font line in height and the
// measured link text in width.
platform::Rect CTextWithLinkTS::LinkRect() const {
  IToolkitHost* host = Host();
  if (host == nullptr || !parsed_.has_link) return platform::Rect{};
  const skin::TextRecord& rec = Record();
  platform::ITextService& service = host->GetTextService();
  const platform::IFont& font = service.GetFont(rec.face, rec.size, rec.font_flags);
  const platform::Rect r = GetRect();
  const std::wstring& text = parsed_.plain;
  const int line = font.Height();
  const int link_width = service.Measure(font, parsed_.link).width;
  const unsigned format = GetFormat();
  int x = 0;
  int y = 0;
  if ((format & platform::kTextSingleLine) != 0) {
    x = service.Measure(font, std::wstring_view(text).substr(0, parsed_.link_start)).width;
    const int whole = service.Measure(font, text).width;
    // For example, a box 200 wide holding text 120 wide shifts x by 40 when centred.
    if (format & platform::kTextCentre) x += (r.Width() - whole) / 2;
    if (format & platform::kTextRight) x += r.Width() - whole;
    if (format & platform::kTextVCentre) y = (r.Height() - line) / 2;
    if (format & platform::kTextBottom) y = r.Height() - line;
  } else {
    // Greedy word wrap up to the link's start: the line it starts on and
    // how far along.
    std::size_t line_start = 0;
    std::size_t i = 0;
    // Each step takes any leading spaces plus one word, cut off at the link's start but always at
    // least one character long. A line breaks when the text so far no longer fits and already
    // holds something.
    while (i < parsed_.link_start) {
      std::size_t end = i;
      while (end < text.size() && text[end] == L' ') ++end;
      while (end < text.size() && text[end] != L' ') ++end;
      end = std::min(end, std::max(parsed_.link_start, i + 1));
      const int width = service.Measure(font, std::wstring_view(text).substr(line_start, end - line_start)).width;
      if (width > r.Width() && i > line_start) {
        line_start = i;
        while (line_start < text.size() && text[line_start] == L' ') ++line_start;
        y += line;
      }
      i = end;
    }
    // x is the width of the current line up to the link.
    x = service.Measure(font, std::wstring_view(text).substr(line_start, parsed_.link_start - line_start)).width;
    // A link that does not fit where it starts moves to the next line.
    if (x + link_width > r.Width() && x > 0) {
      x = 0;
      y += line;
    }
    // Wrapped text gets the same vertical offset that CTextTS::Draw gives its block.
    const int block = service.MeasureWrapped(font, text, r.Width()).height;
    if (block < r.Height()) {
      if (format & platform::kTextBottom) y += r.Height() - block;
      else if (format & platform::kTextVCentre) y += (r.Height() - block) / 2;
    }
  }
  return platform::Rect{r.left + x, r.top + y, r.left + x + link_width, r.top + y + line};
}

void CTextWithLinkTS::Place(const platform::Rect& parent) {
  CTextTS::Place(parent);
  CButtonTS* button = GetLinkButton();
  if (button == nullptr) return;
  const platform::Rect link = LinkRect();
  // The button's position is stored relative to the parent rectangle and then placed within it.
  button->SetPosition(Position{link.left - parent.left, link.top - parent.top, link.Width(), link.Height()});
  button->Place(parent);
}

void CTextWithLinkTS::Draw(platform::Surface& dc, int x, int y) {
  CButtonTS* button = GetLinkButton();
  if (button == nullptr || !button->IsVisible()) {
    CTextTS::Draw(dc, x, y);
    return;
  }
  // Around the link: the button alone paints it.
  const platform::Rect b = button->GetRect();
  const platform::Rect link{b.left + x, b.top + y, b.right + x, b.bottom + y};
  const platform::Rect saved = dc.ClipBox();
  // These are the four bands above, below, left of and right of the link, each intersected with
  // the clip box that was in force.
  const platform::Rect parts[] = {
      {-0x4000, -0x4000, 0x4000, link.top},
      {-0x4000, link.bottom, 0x4000, 0x4000},
      {-0x4000, link.top, link.left, link.bottom},
      {link.right, link.top, 0x4000, link.bottom},
  };
  for (const platform::Rect& part : parts) {
    dc.SetClipBox(saved);
    dc.IntersectClipBox(part);
    // The full text, background included, is drawn once per band that is not empty.
    if (!dc.ClipBox().IsEmpty()) CTextTS::Draw(dc, x, y);
  }
  // The caller's clip box is put back.
  dc.SetClipBox(saved);
}

}  // namespace toolkit
