/*
 * Implements the frame shared by edit and combo frames. Load finds the framed field among the
 * children and reads the per-state colours, colour group, font and hint. UpdateState then picks a
 * state by precedence, switches the skin to it and recolours the field. Enable and SetError both
 * end in UpdateState. The field's focus, change and command messages are handled here and then
 * passed on to the enclosing dialog.
 */
#include "toolkit/field_frame.h"

#include "toolkit/host.h"
#include "toolkit/messages.h"

namespace toolkit {

namespace {

// Goes in child order: a child implementing IFramedField is taken at once, and a container child
// is searched fully before its later siblings.
IFramedField* FirstField(CContainerBaseTS& container) {
  for (std::size_t i = 0; i < container.GetChildCount(); ++i) {
    CObjectTS* child = container.GetChildAt(i);
    if (auto* field = dynamic_cast<IFramedField*>(child)) return field;
    if (auto* inner = dynamic_cast<CContainerBaseTS*>(child)) {
      if (IFramedField* field = FirstField(*inner)) return field;
    }
  }
  return nullptr;
}

}  // namespace

const wchar_t* CFieldFrameTS::StateName(State state) {
  switch (state) {
    case kNormal: return L"normal";
    case kActive: return L"active";
    case kDisabled: return L"disable";
    case kError: return L"error";
    case kStateCount: break;
  }
  return L"normal";
}

IFramedField* CFieldFrameTS::FindField() { return FirstField(*this); }

void CFieldFrameTS::Load(const skin::__packet& record, WithPlacement placement) {
  CDialogTS::Load(record, placement);
  field_ = FindField();
  IToolkitHost* host = GetEngine();
  // Colours: four entries {1 text, 2 background}; missing ones keep the
  // plain black on white.
  colours_.fill(Colours{});
  const skin::__packet colours = record.GetRecord(skin::field::frame::kColors);
  if (colours.GetType() == skin::kListType) {
    const std::vector<skin::__packet> entries = colours.RecordItems();
    // Entries follow the State order (0 normal, 1 active, 2 disabled, 3 error). Entries past the
    // fourth are ignored, and missing ones stay black on white.
    for (std::size_t i = 0; i < entries.size() && i < colours_.size(); ++i) {
      colours_[i].text = static_cast<std::uint32_t>(entries[i].GetNumber(skin::field::color_pair::kText));
      colours_[i].background = static_cast<std::uint32_t>(entries[i].GetNumber(skin::field::color_pair::kBackground));
    }
  }
  colour_group_ = record.GetText(skin::field::frame::kGroup);
  if (field_ != nullptr) {
    if (record.Has(skin::field::frame::kFont)) {
      const skin::__packet font = record.GetRecord(skin::field::frame::kFont);
      field_->SetFieldFont(font.GetText(skin::field::font::kFace), font.GetNumber(skin::field::font::kSize),
                           font.GetNumber(skin::field::font::kStyle));
    }
    const std::wstring hint_key = record.GetText(skin::field::frame::kHint);
    // An empty key or no host gives an empty hint, which draws nothing.
    field_->SetFieldHint(hint_key.empty() || host == nullptr ? std::wstring() : host->GetText(hint_key));
  }
  UpdateState();
}

CFieldFrameTS::Colours CFieldFrameTS::StateColours(State state) const {
  // A copy, so applying the colour group never changes the stored table.
  Colours c = colours_[static_cast<std::size_t>(state)];
  IToolkitHost* host = GetEngine();
  // Error colours bypass the colour group and are used exactly as loaded.
  if (state != kError && !colour_group_.empty() && host != nullptr) {
    host->GetImageEngine().ApplyColourGroup(colour_group_, c.background);
  }
  return c;
}

void CFieldFrameTS::UpdateState() {
  State state = kNormal;
  if (error_) {
    state = kError;
  } else if (!IsEnabled()) {
    state = kDisabled;
  } else if (field_ != nullptr && field_->FieldHasFocus()) {
    state = kActive;
  }
  state_ = state;
  SwitchState(StateName(state), true);
  if (field_ != nullptr) {
    const Colours c = StateColours(state);
    field_->SetFieldColours(c.text, c.background);
  }
}

void CFieldFrameTS::Enable(bool enable) {
  CDialogTS::Enable(enable);
  // field_ is only an interface pointer; it is enabled only when the field is also a CObjectTS.
  if (auto* object = dynamic_cast<CObjectTS*>(field_)) object->Enable(enable);
  UpdateState();
}

void CFieldFrameTS::SetError(bool error) {
  error_ = error;
  UpdateState();
}

void CFieldFrameTS::PassOn(const platform::Message& message, bool send) {
  if (send) {
    SendToDialog(message.id, message.wparam, message.lparam);
  } else {
    PostToDialog(message.id, message.wparam, message.lparam);
  }
}

std::intptr_t CFieldFrameTS::OnMessage(const platform::Message& message) {
  switch (message.id) {
    case kMsgEditFocus:
      // The frame recolours for the new focus before the dialog hears of it.
      UpdateState();
      PassOn(message, false);
      return 0;
    case kMsgEditEmptyChange:
      OnFieldMessage(message);
      // The empty-state change is sent rather than posted, so the dialog handles it before this
      // returns; the other messages are posted.
      PassOn(message, true);
      return 0;
    case kMsgEditChange:
    case platform::kMsgCommand:
      OnFieldMessage(message);
      PassOn(message, false);
      return 0;
    default: return CDialogTS::OnMessage(message);
  }
}

}  // namespace toolkit
