/*
 * CComboBackTS loads a field frame. When the frame is named kHistoryFrameName, its plain combo box
 * child is built as a history combo box; every other child goes to the parent's factory, or to the
 * default one when there is no parent. After loading, the held combo box is marked as framed and
 * takes its arrow images from the frame's arrows record.
 */
#include "toolkit/combo_frame.h"
#include "toolkit/factory.h"

#include <array>
#include <memory>

#include "skin/layout/packet.h"

namespace toolkit {

void CComboBackTS::Load(const skin::__packet& record, WithPlacement placement) {
  const bool history = record.GetText(skin::field::kName) == kHistoryFrameName;
  // The frame's combo box record is a plain one (type 11); this frame makes
  // it a history. Everything else comes from the factory above.
  SetFactory([this, history](CContainerBaseTS& container, const skin::__packet& child) -> std::unique_ptr<CObjectTS> {
    if (history && child.GetType() == skin::kComboBoxType) {
      auto combo = std::make_unique<CComboBoxHistoryTS>();
      combo->SetParent(&container);
      // A failed child creation yields null instead of a combo box.
      if (!combo->CreateChild()) return nullptr;
      combo->Load(child, WithPlacement::kYes);
      return combo;
    }
    if (const CContainerBaseTS* parent = GetParent()) return parent->GetFactory()(container, child);
    return DefaultFactory(container, child);
  });
  CFieldFrameTS::Load(record, placement);
  CComboBoxTS* combo = Combo();
  if (combo == nullptr) return;
  combo->SetFramed(true);
  std::array<std::wstring, CComboBoxTS::kArrowLookCount> arrows;
  const skin::__packet images = record.GetRecord(skin::field::frame::kArrows);
  // The record's entries are 1-based; a missing one gives an empty reference, which falls back to
  // the normal arrow look.
  for (std::size_t i = 0; i < arrows.size(); ++i) arrows[i] = images.GetText(static_cast<std::int32_t>(i + 1));
  combo->SetArrowImages(arrows);
}

}  // namespace toolkit
