/*
 * Turns one layout element record into a toolkit object. DefaultFactory looks the record's type up
 * in kKinds, calls that entry's maker, then sets the parent and loads the record with placement.
 * Makers come in three shapes: windowless objects that are only constructed, controls that must
 * get a child window of their own or yield null, and controls that are kept even when that window
 * cannot be made. A type missing from the table yields null and a log line in the host, with a
 * reason when RefusalReason has one.
 */
#include "toolkit/factory.h"

#include <algorithm>
#include <array>
#include <string>

#include "skin/layout/wide_text.h"
#include "toolkit/button.h"
#include "toolkit/combo_box.h"
#include "toolkit/combo_frame.h"
#include "toolkit/controls/colour_picker.h"
#include "toolkit/controls/combo_ex.h"
#include "toolkit/controls/list_view.h"
#include "toolkit/controls/object_list.h"
#include "toolkit/controls/progress.h"
#include "toolkit/controls/slider.h"
#include "toolkit/controls/splitter.h"
#include "toolkit/controls/status_bar.h"
#include "toolkit/controls/tab_ctrl.h"
#include "toolkit/controls/tree_view.h"
#include "toolkit/controls/up_down.h"
#include "toolkit/dialog.h"
#include "toolkit/edit.h"
#include "toolkit/group_box.h"
#include "toolkit/host.h"
#include "toolkit/image_set.h"
#include "toolkit/picture.h"
#include "toolkit/text.h"
#include "toolkit/text_link.h"

namespace toolkit {

namespace {

using Maker = std::unique_ptr<CObjectTS> (*)(CContainerBaseTS& container, const skin::__packet& record);

// Pictures, texts, panes: drawn into the container's buffer.
template <typename Object>
std::unique_ptr<CObjectTS> Windowless(CContainerBaseTS&, const skin::__packet&) {
  // Container and record are unused; the bare object gets its parent and its record later in
  // DefaultFactory.
  return std::make_unique<Object>();
}

// A control on a window of its own inside the container's window: the
// object exists before its window, the window before the record is
// applied. No window, no control.
template <typename Control>
std::unique_ptr<CObjectTS> OnWindow(CContainerBaseTS& container, const skin::__packet&) {
  auto control = std::make_unique<Control>();
  // The parent is set before CreateChild so the child window can be made under the container's
  // window.
  control->SetParent(&container);
  // On failure the unique_ptr destroys the control, and DefaultFactory returns null without any
  // log line.
  if (!control->CreateChild()) return nullptr;
  return control;
}

// Made on its window when there is a window above it; without one it still
// keeps its state and value.
template <typename Control>
std::unique_ptr<CObjectTS> OnWindowIfAny(CContainerBaseTS& container, const skin::__packet&) {
  auto control = std::make_unique<Control>();
  control->SetParent(&container);
  // CreateChild's result is ignored, so the control is returned whether or not its window exists.
  control->CreateChild();
  return control;
}

// The edit named "edit_sd" is the one with the grey hint.
std::unique_ptr<CObjectTS> Edit(CContainerBaseTS& container, const skin::__packet& record) {
  // Only the exact name "edit_sd" picks CEdit2TS; any other name, an empty one included, makes a
  // plain CEditTS. Both go through OnWindow, so either can come back null.
  if (record.GetText(skin::field::kName) == L"edit_sd") return OnWindow<CEdit2TS>(container, record);
  return OnWindow<CEditTS>(container, record);
}

// One table row: a layout element type and the maker for it.
struct Kind {
  std::int32_t type;
  Maker make;
};

// Searched linearly and the first match wins, so a type listed twice only reaches its first row.
// Both group box types share one class.
constexpr std::array kKinds = {
    Kind{skin::kPaneType, Windowless<CPaneTS>},
    Kind{skin::kPictureType, Windowless<CPictureTS>},
    Kind{skin::kTextType, Windowless<CTextTS>},
    Kind{skin::kTextWithLinkType, Windowless<CTextWithLinkTS>},
    Kind{skin::kGroupBoxType, Windowless<CGroupBoxTS>},
    Kind{skin::kGroupBoxAltType, Windowless<CGroupBoxTS>},
    Kind{skin::kRadioGroupType, Windowless<CRadioGroupTS>},
    Kind{skin::kButtonType, OnWindowIfAny<CButtonTS>},
    Kind{skin::kImageSetType, OnWindowIfAny<CImageSetTS>},
    Kind{skin::kDialogType, OnWindow<CChildDlgTS>},
    Kind{skin::kEditType, Edit},
    Kind{skin::kEditBackType, OnWindow<CEditBackTS>},
    Kind{skin::kComboBoxType, OnWindow<CComboBoxTS>},
    Kind{skin::kComboBoxHistoryType, OnWindow<CComboBoxHistoryTS>},
    Kind{skin::kComboBackType, OnWindow<CComboBackTS>},
    Kind{skin::kListViewType, OnWindow<CListViewTS>},
    Kind{skin::kListBoxType, OnWindow<CListBoxTS>},
    Kind{skin::kTreeViewType, OnWindow<CTreeViewTS>},
    Kind{skin::kTreeViewExType, OnWindow<CTreeViewExTS>},
    Kind{skin::kSliderType, OnWindow<CSliderTS>},
    Kind{skin::kSliderExType, OnWindow<CSliderExTS>},
    Kind{skin::kColourPickerType, OnWindow<CColourPickerTS>},
    Kind{skin::kStatusBarType, OnWindow<CStatusBarTS>},
    Kind{skin::kUpDownType, OnWindow<CUpDownTS>},
    Kind{skin::kProgressBarType, OnWindow<CProgressBarTS>},
    Kind{skin::kProgressBarExType, OnWindow<CProgressBarExTS>},
    Kind{skin::kComboBoxExType, OnWindow<CComboBoxExTS>},
    Kind{skin::kSplitterType, OnWindow<CSplitterCtrlsTS>},
    Kind{skin::kObjectListType, OnWindow<CListObjectsTS>},
    Kind{skin::kTabCtrlType, OnWindow<CTabCtrlExTS>},
};

// Types no layout of ours uses and that are not built, and why.
const char* RefusalReason(std::int32_t type) {
  // Null for any type not listed here, which LogRefusal reports as "unknown element type" followed
  // by the number.
  switch (type) {
    case skin::kPictureDcType:
      return "picture of a device context (type 3) is not built";
    case skin::kRichEditType:
      return "rich edit (type 8) is not built: plain multi-line text entry is the edits' own";
    case skin::kAnimationType:
      return "animation control (type 14) is not built";
    case skin::kWebBrowserType:
      return "web browser host (type 16) is not built: links open in the default browser";
    case skin::kIpAddressType:
      return "IP address control (type 21) is not built";
    default:
      return nullptr;
  }
}

void LogRefusal(CContainerBaseTS& container, const skin::__packet& record) {
  IToolkitHost* host = container.GetEngine();
  // Without a host the refusal is dropped silently.
  if (host == nullptr) return;
  std::string line = "layout: element \"" + skin::wide_text::Utf8FromWide(record.GetText(skin::field::kName)) +
                     "\" in \"" + skin::wide_text::Utf8FromWide(container.Self().GetName()) + "\" left out: ";
  if (const char* reason = RefusalReason(record.GetType())) {
    line += reason;
  } else {
    // For example, an unlisted type 99 gives a line ending in "unknown element type 99".
    line += "unknown element type " + std::to_string(record.GetType());
  }
  host->LogToolkit(line);
}

}  // namespace

std::unique_ptr<CObjectTS> DefaultFactory(CContainerBaseTS& container, const skin::__packet& record) {
  const auto kind =
      std::find_if(kKinds.begin(), kKinds.end(), [&](const Kind& k) { return k.type == record.GetType(); });
  if (kind == kKinds.end()) {
    LogRefusal(container, record);
    return nullptr;
  }
  // The maker may already have set the parent (window makers do); windowless makers have not, so
  // it is set below for every object.
  std::unique_ptr<CObjectTS> object = kind->make(container, record);
  if (object == nullptr) return nullptr;
  object->SetParent(&container);
  // Load runs last, once the parent and any window exist.
  object->Load(record, WithPlacement::kYes);
  return object;
}

}  // namespace toolkit
