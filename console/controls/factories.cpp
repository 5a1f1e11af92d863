/*
 * Builds the object factories that the room and settings windows give their root containers. Each
 * factory is a lambda that looks at a layout record's type, and for trees also its name. It makes
 * a console control for the few records it knows and passes every other record to
 * toolkit::DefaultFactory. OnWindow does the shared steps in a fixed order: parent the new
 * control, create its child window, run the optional prepare step, then load the record with
 * placement.
 */
#include "console/controls/factories.h"

#include <functional>

#include "console/controls/value_controls.h"
#include "toolkit/factory.h"

namespace server_controls {

namespace {

// As the default factory's controls on windows: no window, no control.
// `prepare` runs before the record is loaded.
template <typename Control>
std::unique_ptr<toolkit::CObjectTS> OnWindow(toolkit::CContainerBaseTS& container, const skin::__packet& record,
                                             const std::function<void(Control&)>& prepare = {}) {
  auto control = std::make_unique<Control>();
  control->SetParent(&container);
  // When CreateChild fails the result is nullptr rather than a windowless control, and neither
  // prepare nor Load runs.
  if (!control->CreateChild()) return nullptr;
  if (prepare) prepare(*control);
  control->Load(record, toolkit::WithPlacement::kYes);
  return control;
}

}  // namespace

toolkit::ObjectFactory RoomWindowFactory(UserPictureSources sources) {
  // `sources` is moved into the lambda and reused on every call; the prepare callback captures it
  // by reference, which holds because OnWindow calls prepare before it returns.
  return [sources = std::move(sources)](toolkit::CContainerBaseTS& container,
                                        const skin::__packet& record) -> std::unique_ptr<toolkit::CObjectTS> {
    const std::int32_t type = record.GetType();
    // Only a tree with exactly this name becomes the user list; any other tree falls through to
    // the default factory.
    if (type == skin::kTreeViewType && record.GetText(skin::field::kName) == kUserTreeName) {
      return OnWindow<TreeUserList>(container, record,
                                    [&sources](TreeUserList& tree) { tree.SetPictureSources(sources); });
    }
    if (type == skin::kRangeType) return OnWindow<CRangeTS>(container, record);
    return toolkit::DefaultFactory(container, record);
  };
}

toolkit::ObjectFactory SettingsWindowFactory() {
  return [](toolkit::CContainerBaseTS& container, const skin::__packet& record) -> std::unique_ptr<toolkit::CObjectTS> {
    switch (record.GetType()) {
      case skin::kRangeType: return OnWindow<CRangeTS>(container, record);
      case skin::kParamComboType: return OnWindow<CComboBoxParamTS>(container, record);
      default: return toolkit::DefaultFactory(container, record);
    }
  };
}

}  // namespace server_controls
