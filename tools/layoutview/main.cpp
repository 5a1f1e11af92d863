// holvane_layoutview: opens a window layout of the built-in layout archive
// (or of another archive) in a real window, or renders it into a PNG.
//
//   holvane_layoutview [--archive FILE] [--size WxH] [--state NAME] [--inactive] [--png OUT] [--sample-rows N]
//                      [--value NAME=TEXT]... [--error NAME]... [--look NAME=LOOK]... [--focus NAME]
//                      [--trace] LAYOUT
//   holvane_layoutview [--archive FILE] [--png OUT] --menu NAME
//
// LAYOUT is a window layout's name (case ignored) or numeric id. --size is
// the client size; the PNG holds the whole window when the layout asks for
// the skinned frame, else the client area. --inactive draws the frame and
// decorations as an inactive window shows them. --menu
// opens the menu record of the layout or shared piece NAME (of a window
// layout: the menu bar it names) as a pop-up on the
// screen (the chosen command id is printed); with --png its first submenu
// is opened and the open menus are rendered into the PNG (a menu bar with
// its first menu open below it). Records of
// types the toolkit cannot build yet are skipped and listed on standard
// error. --value sets a control's value as the program would (a check box
// takes "on"); --error marks an edit or combo frame as in error. --look
// shows the control NAME hovered, pressed or focused whatever the mouse
// does (for pictures of states that are never live at once); --focus
// gives NAME the keyboard focus (in a PNG: its focused look, or the real
// focus in a shown offscreen window for controls without one). --trace prints, one line each, commands, value changes and focus
// moves, for scripts that drive the window. Exit status: 0 done, 1 the
// archive, layout, state, a named control or the PNG failed, 2 bad usage.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QObject>
#include <QWidget>

#include "platform/headless_window.h"
#include "platform/menu_tracker.h"
#include "platform/qt/qt_menu.h"
#include "platform/qt/qt_message_loop.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_theme.h"
#include "platform/qt/qt_window.h"
#include "skin/image_engine.h"
#include "skin/parser/skin_parser.h"
#include "skin/png_decoder.h"
#include "skin/skin_archive_source.h"
#include "skin/utf8.h"
#include "toolkit/base_dialog.h"
#include "toolkit/button.h"
#include "toolkit/container.h"
#include "toolkit/control_look.h"
#include "toolkit/controls/colour_picker.h"
#include "toolkit/controls/list_view.h"
#include "toolkit/controls/object_list.h"
#include "toolkit/controls/progress.h"
#include "toolkit/controls/status_bar.h"
#include "toolkit/controls/up_down.h"
#include "toolkit/controls/slider.h"
#include "toolkit/controls/tree_view.h"
#include "toolkit/combo_box.h"
#include "toolkit/edit.h"
#include "toolkit/factory.h"
#include "toolkit/field_frame.h"
#include "toolkit/host.h"
#include "toolkit/menu.h"
#include "toolkit/menu_bar.h"
#include "toolkit/messages.h"
#include "toolkit/window_object.h"
#include "tools/layoutview/trace.h"
#include "tools/qt_host/qt_host.h"

namespace {

struct Options {
  std::string archive;
  std::string png;
  std::string state;
  std::string layout;
  std::string menu;
  int width = 0;
  int height = 0;
  bool inactive = false;
  int sample_rows = 0;
  // Control name and look, in the order given.
  std::vector<std::pair<std::string, toolkit::ControlLook>> looks;
  std::string focus;
  bool trace = false;
  // Control name and value text, in the order given.
  std::vector<std::pair<std::string, std::string>> values;
  // Field frames to mark as in error.
  std::vector<std::string> errors;
};

std::optional<toolkit::ControlLook> LookNamed(const std::string& name) {
  if (name == "hover") return toolkit::ControlLook::kHover;
  if (name == "pressed") return toolkit::ControlLook::kPressed;
  if (name == "focused") return toolkit::ControlLook::kFocused;
  return std::nullopt;
}

int Usage(const char* why) {
  std::fprintf(stderr, "holvane_layoutview: %s\n"
               "usage: holvane_layoutview [--archive FILE] [--size WxH] [--state NAME] [--inactive] [--png OUT]\n"
               "                          [--sample-rows N] [--value NAME=TEXT]... [--error NAME]...\n"
               "                          [--look NAME=hover|pressed|focused]... [--focus NAME] [--trace] LAYOUT\n"
               "       holvane_layoutview [--archive FILE] [--png OUT] --menu NAME\n", why);
  return 2;
}

std::optional<Options> Parse(int argc, char** argv, int& status) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    if (arg == "--archive" || arg == "--png" || arg == "--state" || arg == "--menu") {
      std::string& out = arg == "--archive" ? o.archive : arg == "--png" ? o.png : arg == "--menu" ? o.menu : o.state;
      if (!value(out)) {
        status = Usage((arg + " needs a value").c_str());
        return std::nullopt;
      }
    } else if (arg == "--inactive") {
      o.inactive = true;
    } else if (arg == "--trace") {
      o.trace = true;
    } else if (arg == "--error") {
      std::string name;
      if (!value(name) || name.empty()) {
        status = Usage("--error needs an edit or combo frame's name");
        return std::nullopt;
      }
      o.errors.push_back(name);
    } else if (arg == "--focus") {
      if (!value(o.focus) || o.focus.empty()) {
        status = Usage("--focus needs a control's name");
        return std::nullopt;
      }
    } else if (arg == "--value") {
      std::string given;
      const std::size_t eq = value(given) ? given.find('=') : std::string::npos;
      if (eq == std::string::npos || eq == 0) {
        status = Usage("--value needs NAME=TEXT");
        return std::nullopt;
      }
      o.values.emplace_back(given.substr(0, eq), given.substr(eq + 1));
    } else if (arg == "--look") {
      std::string look;
      const std::size_t eq = value(look) ? look.find('=') : std::string::npos;
      const std::optional<toolkit::ControlLook> named =
          eq == std::string::npos ? std::nullopt : LookNamed(look.substr(eq + 1));
      if (eq == 0 || !named) {
        status = Usage("--look needs NAME=hover, NAME=pressed or NAME=focused");
        return std::nullopt;
      }
      o.looks.emplace_back(look.substr(0, eq), *named);
    } else if (arg == "--size") {
      std::string size;
      if (!value(size) || std::sscanf(size.c_str(), "%dx%d", &o.width, &o.height) != 2 || o.width <= 0 ||
          o.height <= 0 || o.width > 10000 || o.height > 10000) {
        status = Usage("--size needs WxH, for example 480x360");
        return std::nullopt;
      }
    } else if (arg == "--sample-rows") {
      std::string rows;
      if (!value(rows) || std::sscanf(rows.c_str(), "%d", &o.sample_rows) != 1 || o.sample_rows < 0 ||
          o.sample_rows > 100000) {
        status = Usage("--sample-rows needs a count from 0 to 100000");
        return std::nullopt;
      }
    } else if (!arg.empty() && arg[0] == '-') {
      status = Usage(("unknown option " + arg).c_str());
      return std::nullopt;
    } else if (o.layout.empty()) {
      o.layout = arg;
    } else {
      status = Usage("one layout at a time");
      return std::nullopt;
    }
  }
  if (!o.menu.empty() && (!o.layout.empty() || !o.state.empty() || o.width > 0 || !o.looks.empty() ||
                          !o.focus.empty() || !o.values.empty() || !o.errors.empty())) {
    status = Usage("--menu takes no layout, state, size, look or focus");
    return std::nullopt;
  }
  if (o.layout.empty() && o.menu.empty()) {
    status = Usage("no layout given");
    return std::nullopt;
  }
  return o;
}

// The viewer's host: the skin it was given, Qt's windows, loop, theme and
// menus, as the program has them.
constexpr tools::QtToolHost::Options kHostOptions{.message_loop = true, .desktop_theme = true, .menus = true};

// The layout as the program opens a top-level window; closing it ends the
// viewer.
class Root final : public toolkit::CBaseDlgTS {
 public:
  using CBaseDlgTS::CBaseDlgTS;
  bool OnCloseRequest() override {
    QApplication::quit();
    return true;
  }
  void SetTracer(layoutview::Tracer* tracer) { tracer_ = tracer; }
  std::intptr_t OnMessage(const platform::Message& message) override {
    if (tracer_ != nullptr && message.id == toolkit::kMsgButtonMenu) tracer_->MenuShown(message.wparam != 0);
    if (tracer_ != nullptr) tracer_->Notified(message);
    return CBaseDlgTS::OnMessage(message);
  }

 protected:
  // Commands of the layout's menu bar and controls, for whoever drives the
  // viewer.
  void OnCommand(std::int32_t id) override {
    if (tracer_ != nullptr) {
      tracer_->Command(id);
      return;
    }
    std::printf("%d\n", id);
    std::fflush(stdout);
  }

 private:
  layoutview::Tracer* tracer_ = nullptr;
};

std::string Narrow(const std::wstring& s) { return skin::WideToUtf8(s); }

// Lists and trees come from layouts empty; sample rows show how they look
// with content: a list gets two columns, a tree groups of five, the second
// row selected; sliders stand at 40; edits get a word (a hint edit its
// hint); combo boxes choose their first item.
void FillSample(toolkit::CObjectTS& object, int rows) {
  static const wchar_t* const kNames[] = {L"Alice", L"bob", L"Carmen", L"dmitri", L"Eve", L"Farah", L"Gustav"};
  static const wchar_t* const kRoles[] = {L"Owner", L"Operator", L"Friend", L"Guest"};
  if (auto* list = dynamic_cast<toolkit::CListViewTS*>(&object)) {
    list->InsertColumn(0, L"Nickname", 120);
    list->InsertColumn(1, L"Role", 80);
    for (int i = 0; i < rows; ++i) {
      toolkit::RowItem* item = list->AppendItem(nullptr, kNames[i % 7] + std::to_wstring(i + 1));
      list->SetSubItemText(item, 1, kRoles[i % 4]);
    }
    if (rows > 1) list->Select(list->ItemAtIndex(1));
  } else if (auto* tree = dynamic_cast<toolkit::CTreeViewTS*>(&object)) {
    toolkit::RowItem* group = nullptr;
    for (int i = 0; i < rows; ++i) {
      if (i % 6 == 0) {
        group = tree->AppendItem(nullptr, kRoles[(i / 6) % 4] + std::wstring(L"s"));
        tree->Expand(group, i == 0);
      } else {
        tree->AppendItem(group, kNames[i % 7] + std::to_wstring(i));
      }
    }
    if (rows > 2) tree->Select(tree->Items().ItemAtRow(2));
  } else if (auto* slider = dynamic_cast<toolkit::CSliderTS*>(&object)) {
    slider->SetPos(40);
  } else if (auto* combo = dynamic_cast<toolkit::CComboBoxTS*>(&object)) {
    combo->SetSelection(0);
  } else if (auto* hinted = dynamic_cast<toolkit::CEdit2TS*>(&object)) {
    hinted->SetHint(L"Type a nickname");
  } else if (auto* edit = dynamic_cast<toolkit::CEditTS*>(&object)) {
    // Multi-line edits get two lines; others a word (a password edit shows
    // its bullets).
    const bool multi = edit->NativeEdit() != nullptr &&
                       edit->NativeEdit()->Mode() != platform::TextEditMode::kSingleLine;
    edit->SetEditText(multi ? L"Welcome to the room!\nBe kind to each other." : kNames[rows % 7]);
  } else if (auto* progress = dynamic_cast<toolkit::CProgressBarTS*>(&object)) {
    progress->SetPos(40);
  } else if (auto* pictured = dynamic_cast<toolkit::CProgressBarExTS*>(&object)) {
    pictured->SetPos(65);
  } else if (auto* spin = dynamic_cast<toolkit::CUpDownTS*>(&object)) {
    spin->SetPos(5);
  } else if (auto* colour = dynamic_cast<toolkit::CColourPickerTS*>(&object)) {
    colour->SetColour(0x2F6FEB);
  } else if (auto* objects = dynamic_cast<toolkit::CListObjectsTS*>(&object)) {
    objects->SetItemCount(rows);
  } else if (auto* status = dynamic_cast<toolkit::CStatusBarTS*>(&object)) {
    status->SetParts({160, -1});
    status->SetText(0, L"Connected");
    status->SetText(1, std::to_wstring(rows) + L" members");
  }
}

bool WritePng(const platform::Surface& back, int width, int height, const std::string& path) {
  platform::Surface opaque(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) opaque.SetPixel(x, y, back.Pixel(x, y) | 0xFF000000u);
  }
  std::vector<std::uint8_t> png;
  if (!skin::EncodePng(opaque.bits(), width, height, opaque.stride(), png)) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return static_cast<bool>(out.flush());
}

constexpr int kMenuMargin = 16;

// Paints the open menus of `t` into `canvas` (whose (0, 0) is the screen's
// `origin`) as the desktop shows them: each over a soft shadow.
void ComposeMenus(platform::MenuTracker& t, platform::Surface& canvas, platform::Point origin) {
  for (int level = 0; level < t.Depth(); ++level) {
    const platform::Rect r = t.LevelRect(level).Offset(-origin.x, -origin.y);
    for (int step = 3; step >= 1; --step) {
      const platform::Rect s = r.Offset(0, step);
      for (int y = s.top; y < s.bottom; ++y) {
        for (int x = s.left + 1; x < s.right - 1 + step / 2; ++x) {
          const std::uint32_t p = canvas.Pixel(x, y);
          auto dim = [](std::uint32_t c, int shift) { return ((c >> shift) & 0xFF) * 245 / 256; };
          canvas.SetPixel(x, y, 0xFF000000u | (dim(p, 16) << 16) | (dim(p, 8) << 8) | dim(p, 0));
        }
      }
    }
    // Outside its rounded corners a menu leaves transparent black, which
    // the window's mask cuts away; here the backdrop shows instead.
    platform::Surface shown = t.LevelWindow(level)->Grab();
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < shown.width(); ++x) {
        const std::uint32_t p = shown.Pixel(x, y);
        if ((p & 0x00FFFFFFu) == 0) continue;
        canvas.SetPixel(r.left + x, r.top + y, p | 0xFF000000u);
      }
    }
  }
}

platform::Surface Backdrop(const platform::Rect& all) {
  platform::Surface canvas(all.Width() + 2 * kMenuMargin, all.Height() + 2 * kMenuMargin);
  canvas.FillRect(platform::Rect{0, 0, canvas.width(), canvas.height()}, 0xFFF3F3F3u);
  return canvas;
}

int WriteMenuPng(const platform::Surface& canvas, const std::string& path) {
  if (canvas.width() == 0 || !WritePng(canvas, canvas.width(), canvas.height(), path)) {
    std::fprintf(stderr, "holvane_layoutview: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}

// A pop-up menu with its first submenu open on its first item.
int RenderMenu(toolkit::CMenuTS& menu, const std::string& path) {
  platform::HeadlessWindowSystem screen(platform::Rect{0, 0, 1280, 800}, 0);
  platform::ScriptedModalLoop script;
  platform::MenuTracker tracker(screen, script);
  platform::Surface canvas;
  script.Add([&](platform::MenuTracker& t) {
    for (int i = 0; i < menu.ItemCount(); ++i) {
      t.KeyPress(platform::KeyEvent{platform::kKeyDown, 0, L"", false});
      if (menu.ItemInfo(t.Selected(0)).has_submenu) {
        t.KeyPress(platform::KeyEvent{platform::kKeyRight, 0, L"", false});
        break;
      }
    }
    platform::Rect all;
    for (int level = 0; level < t.Depth(); ++level) all = all.Union(t.LevelRect(level));
    canvas = Backdrop(all);
    ComposeMenus(t, canvas, platform::Point{all.left - kMenuMargin, all.top - kMenuMargin});
    t.Cancel();
  });
  tracker.Track(menu, platform::MenuTrackOptions{nullptr, platform::Point{100, 100}, -1, nullptr});
  return WriteMenuPng(canvas, path);
}

// A menu bar as a skinned frame shows it, its first menu open below it.
int RenderMenuBar(std::unique_ptr<toolkit::CMenuTS> menu, const std::string& path) {
  class NoPaint final : public platform::IWindowDelegate {
   public:
    const platform::Surface* OnPaint(const platform::Rect&) override { return nullptr; }
  } no_paint;
  platform::HeadlessWindowSystem screen(platform::Rect{0, 0, 1280, 800}, 0);
  platform::ScriptedModalLoop script;
  platform::MenuTracker tracker(screen, script);
  constexpr int kBarWidth = 360;
  std::unique_ptr<platform::IPlatformWindow> window = screen.CreateWindow(platform::WindowOptions{}, no_paint);
  window->SetGeometry(platform::Rect::FromSize(100, 100, kBarWidth, 240));
  toolkit::CMenuBarTS bar(std::move(menu), tracker);
  bar.SetOwnerWindow(window.get());
  const int height = bar.BarHeight(kBarWidth);
  platform::Surface scratch(kBarWidth, height);
  bar.PaintBar(scratch, platform::Rect{0, 0, kBarWidth, height}, true);
  platform::Surface canvas;
  script.Add([&](platform::MenuTracker& t) {
    t.KeyPress(platform::KeyEvent{platform::kKeyDown, 0, L"", false});
    platform::Rect all = platform::Rect::FromSize(100, 100, kBarWidth, height);
    for (int level = 0; level < t.Depth(); ++level) all = all.Union(t.LevelRect(level));
    canvas = Backdrop(all);
    const platform::Point origin{all.left - kMenuMargin, all.top - kMenuMargin};
    bar.PaintBar(canvas, platform::Rect::FromSize(100 - origin.x, 100 - origin.y, kBarWidth, height), true);
    ComposeMenus(t, canvas, origin);
    t.Cancel();
  });
  bar.OpenMenu(0);
  return WriteMenuPng(canvas, path);
}

// The menu record of a layout, of a window layout's menu bar or of a shared
// piece, or a record of type -1.
skin::__packet MenuRecord(const skin::ISkinStorage& storage, const std::string& name) {
  const auto is_menu = [](const skin::__packet& r) {
    return r.GetType() == skin::kPopupMenuType || r.GetType() == skin::kMenuBarType;
  };
  const std::wstring wide = skin::Utf8ToWide(name);
  skin::__packet record = storage.GetLayout(wide);
  // A window layout stands for the menu bar it names.
  if (record.GetType() == skin::kDialogType) record = record.GetRecord(25);
  if (!is_menu(record)) record = storage.GetSharedPiece(wide);
  return is_menu(record) ? record : skin::__packet{};
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  const std::optional<Options> options = Parse(argc, argv, status);
  if (!options) return status;
  skin::CImageEngine images(skin::MakeSkinArchiveSource());
  skin::CloudParser parser(images);
  if (!parser.Load(L"", L"")) {
    std::fprintf(stderr, "holvane_layoutview: %s\n", parser.LoadError().c_str());
    return 1;
  }
  const skin::ISkinStorage* storage = &parser;
  skin::SkinStorage file_storage;
  std::string source = "the built-in layout archive";
  if (!options->archive.empty()) {
    std::ifstream in(options->archive, std::ios::binary);
    if (!in.is_open()) {
      std::fprintf(stderr, "holvane_layoutview: cannot read %s\n", options->archive.c_str());
      return 1;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    if (in.bad()) {
      std::fprintf(stderr, "holvane_layoutview: cannot read %s\n", options->archive.c_str());
      return 1;
    }
    if (bytes.empty() || !file_storage.Load(bytes, &error)) {
      std::fprintf(stderr, "holvane_layoutview: %s is not a layout archive: %s\n", options->archive.c_str(),
                   bytes.empty() ? "empty or unreadable" : error.c_str());
      return 1;
    }
    storage = &file_storage;
    source = options->archive;
  }

  if (!options->menu.empty()) {
    const skin::__packet record = MenuRecord(*storage, options->menu);
    if (record.GetType() == skin::kListType) {
      std::fprintf(stderr, "holvane_layoutview: %s has no menu '%s'\n", source.c_str(), options->menu.c_str());
      return 1;
    }
    if (!options->png.empty() && std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    tools::QtToolHost host(images, *storage, parser, kHostOptions);
    auto menu = std::make_unique<toolkit::CMenuTS>(host, toolkit::MenuOwner{}, record);
    if (!options->png.empty()) {
      return menu->GetKind() == toolkit::CMenuTS::Kind::kBar ? RenderMenuBar(std::move(menu), options->png)
                                                             : RenderMenu(*menu, options->png);
    }
    platform::qt::QtMenuTracker tracker(host.QtWindows());
    const platform::Rect work = host.GetWindowSystem().WorkArea(nullptr);
    const std::int32_t command = menu->TrackPopup(
        tracker, platform::MenuTrackOptions{nullptr, platform::Point{work.left + work.Width() / 3, work.top + work.Height() / 3}, -1, nullptr});
    std::printf("%d\n", command);
    return 0;
  }

  const std::wstring wide = skin::Utf8ToWide(options->layout);
  skin::__packet record = storage->GetLayout(wide);
  if (record.GetType() == skin::kListType && options->layout.find_first_not_of("0123456789") == std::string::npos) {
    record = storage->GetLayoutById(static_cast<std::uint32_t>(std::strtoul(options->layout.c_str(), nullptr, 10)));
  }
  if (record.GetType() != skin::kDialogType) {
    std::fprintf(stderr, "holvane_layoutview: %s has no window layout '%s'%s\n", source.c_str(),
                 options->layout.c_str(), record.GetType() == skin::kListType ? "" : " (not a dialog record)");
    return 1;
  }

  // Everything that can fail is checked before Qt starts.
  if (!options->state.empty()) {
    bool known = false;
    const skin::__packet states = record.GetRecord(17);
    if (states.GetType() == skin::kListType) {
      for (const skin::__packet& set : states.RecordItems()) known = known || set.GetText(1) == skin::Utf8ToWide(options->state);
    }
    if (!known) {
      std::fprintf(stderr, "holvane_layoutview: layout '%s' has no state '%s'\n", options->layout.c_str(),
                   options->state.c_str());
      return 1;
    }
  }
  // Rendering needs fonts but no display.
  if (!options->png.empty() && std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);

  tools::QtToolHost host(images, *storage, parser, kHostOptions);
  Root root(host);
  int skipped = 0;
  const int sample_rows = options->sample_rows;
  root.SetFactory([&skipped, sample_rows](toolkit::CContainerBaseTS& c, const skin::__packet& r) {
    std::unique_ptr<toolkit::CObjectTS> object = toolkit::DefaultFactory(c, r);
    if (object != nullptr && sample_rows > 0) FillSample(*object, sample_rows);
    if (object == nullptr) {
      ++skipped;
      std::fprintf(stderr, "holvane_layoutview: skipped type %d '%s' in '%s' (not built yet)\n", r.GetType(),
                   Narrow(r.GetText(1)).c_str(), Narrow(c.Self().GetName()).c_str());
    }
    return object;
  });
  root.Load(record, toolkit::WithPlacement::kNo);
  platform::IPlatformWindow& window = *root.GetWindow();
  if (window.Title().empty()) window.SetTitle(wide);

  if (!options->state.empty()) root.SwitchState(skin::Utf8ToWide(options->state), false);
  const platform::Rect frame = root.FrameMargins();
  const platform::Rect loaded = window.Geometry();
  const int width = options->width > 0 ? options->width + frame.left + frame.right : loaded.Width();
  const int height = options->height > 0 ? options->height + frame.top + frame.bottom : loaded.Height();
  const platform::Rect work = host.GetWindowSystem().WorkArea(nullptr);
  // Sizing the window lays the layout out.
  window.SetGeometry(platform::Rect::FromSize(work.left + std::max(0, (work.Width() - width) / 2),
                                              work.top + std::max(0, (work.Height() - height) / 2), width, height));
  if (options->inactive) root.ForceLook(false);
  root.Relayout();

  // What loading and the samples posted (an edit's text change clears its
  // frame's error mark) happens before the options below apply.
  QApplication::processEvents();

  // Named controls exist only now that the layout is loaded.
  const auto control = [&](const std::string& name) -> toolkit::CObjectTS* {
    toolkit::CObjectTS* found = layoutview::FindObject(root, skin::Utf8ToWide(name));
    if (found == nullptr) {
      std::fprintf(stderr, "holvane_layoutview: layout '%s' has no control '%s'\n", options->layout.c_str(),
                   name.c_str());
    }
    return found;
  };
  const auto force = [&](const std::string& name, toolkit::ControlLook look, const char* look_name) {
    toolkit::CObjectTS* found = control(name);
    if (found == nullptr) return false;
    auto* looks = dynamic_cast<toolkit::IControlLookTS*>(found);
    if (looks == nullptr || !looks->ForceLook(look)) {
      std::fprintf(stderr, "holvane_layoutview: control '%s' has no %s look\n", name.c_str(), look_name);
      return false;
    }
    return true;
  };
  for (const auto& [name, text] : options->values) {
    toolkit::CObjectTS* found = control(name);
    if (found == nullptr) return 1;
    auto* value = dynamic_cast<toolkit::IObjectValueTS*>(found);
    if (value == nullptr) {
      std::fprintf(stderr, "holvane_layoutview: control '%s' takes no value\n", name.c_str());
      return 1;
    }
    // As the program sets values; a control the layout disables stays so.
    value->SetValue(skin::Utf8ToWide(text), found->IsEnabled() ? 0 : toolkit::kAccessReadOnly);
  }
  for (const std::string& name : options->errors) {
    toolkit::CObjectTS* found = control(name);
    if (found == nullptr) return 1;
    auto* frame = dynamic_cast<toolkit::CFieldFrameTS*>(found);
    if (frame == nullptr) {
      std::fprintf(stderr, "holvane_layoutview: control '%s' is no edit or combo frame\n", name.c_str());
      return 1;
    }
    // The owner's error mark, as the program sets it after a refused value.
    frame->SetError(true);
  }
  static const char* const kLookNames[] = {"live", "hover", "pressed", "focused"};
  for (const auto& [name, look] : options->looks) {
    if (!force(name, look, kLookNames[static_cast<int>(look)])) return 1;
  }
  toolkit::CObjectTS* focus = nullptr;
  if (!options->focus.empty()) {
    focus = control(options->focus);
    if (focus == nullptr) return 1;
    if (focus->GetWindow() == nullptr || dynamic_cast<toolkit::IDialogControl*>(focus) == nullptr) {
      std::fprintf(stderr, "holvane_layoutview: control '%s' cannot take the focus\n", options->focus.c_str());
      return 1;
    }
    // A picture has no keyboard: the focused look stands for the focus
    // where a control has one.
    if (!options->png.empty() && dynamic_cast<toolkit::IControlLookTS*>(focus) != nullptr &&
        !force(options->focus, toolkit::ControlLook::kFocused, "focused")) {
      return 1;
    }
  }

  if (!options->png.empty()) {
    if (focus != nullptr && dynamic_cast<toolkit::IControlLookTS*>(focus) == nullptr) {
      // Native fields (edits, combo boxes) show the focus only with it: the
      // window is shown on the offscreen screen and the field focused.
      root.SetVisible(true);
      window.Activate();
      focus->GetWindow()->SetFocus();
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!focus->GetWindow()->HasFocus() && std::chrono::steady_clock::now() < deadline) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
      }
      QApplication::processEvents();
    }
    platform::Surface shown;
    toolkit::ComposeWindowTree(root, shown);
    if (!WritePng(shown, width, height, options->png)) {
      std::fprintf(stderr, "holvane_layoutview: cannot write %s\n", options->png.c_str());
      return 1;
    }
    return 0;
  }

  layoutview::Tracer tracer(root);
  if (options->trace) {
    tracer.Attach();
    root.SetTracer(&tracer);
    QObject::connect(&app, &QApplication::focusChanged, [&tracer] { tracer.FocusMoved(); });
  }
  root.SetVisible(true);
  // As the program opens its windows: active, so keys reach it also where
  // no window manager gives the focus.
  window.Activate();
  if (focus != nullptr) focus->GetWindow()->SetFocus();
  (void)skipped;
  return QApplication::exec();
}
