#pragma once
// CFamilyContainerTS: the base of the control family's containers with a
// window (progress, tabs, splitter, object list, combo box container). They
// are child dialogs for their children, but the window around them is the
// one that acts on its controls: commands and button messages that reach
// the container go on to the dialog above it unchanged. GUI thread only.

#include "toolkit/dialog.h"

namespace toolkit {

class CFamilyContainerTS : public CDialogTS {
 public:
  std::intptr_t OnMessage(const platform::Message& message) override;

 protected:
  // A command of the container's own; true keeps it from the dialog above.
  virtual bool OwnCommand(std::int32_t /*id*/) { return false; }
  // Repaints the container's picture after its own drawing changed.
  void Redraw();
};

}  // namespace toolkit
