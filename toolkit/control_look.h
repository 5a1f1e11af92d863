#pragma once
// A look a control shows whatever the mouse and the keyboard do, so that a
// picture can hold hover, pressed and focused controls side by side, which
// live input never gives at once. Only tools that show layouts use it
// (holvane_layoutview --look); windows of the program never force a look.
// Disabled, checked and default are not looks: they come from the layout's
// flags and values. GUI thread only.

namespace toolkit {

enum class ControlLook {
  kLive,  // the look input gives (the start, and the end of forcing)
  kHover,
  kPressed,
  kFocused,
};

// Implemented by the controls that have hover, pressed or focused looks.
class IControlLookTS {
 public:
  virtual ~IControlLookTS() = default;
  // Shows `look` until the next call; false (and no change) when the
  // control has no such look.
  virtual bool ForceLook(ControlLook look) = 0;
};

}  // namespace toolkit
