// holvane_layoutview: opens a window layout of the built-in layout archive
// (or of another archive) in a real window, or renders it into a PNG.
//
//   holvane_layoutview [--archive FILE] [--size WxH] [--state NAME] [--png OUT] [--sample-rows N] LAYOUT
//
// LAYOUT is a window layout's name (case ignored) or numeric id. Records of
// types the toolkit cannot build yet are skipped and listed on standard
// error. Exit status: 0 done, 1 the archive, layout, state or PNG failed,
// 2 bad usage.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>

#include "platform/qt/qt_text.h"
#include "platform/qt/qt_window.h"
#include "skin/image_engine.h"
#include "skin/parser/skin_parser.h"
#include "skin/png_decoder.h"
#include "skin/skin_archive_source.h"
#include "skin/utf8.h"
#include "toolkit/container.h"
#include "toolkit/controls/list_view.h"
#include "toolkit/controls/slider.h"
#include "toolkit/controls/tree_view.h"
#include "toolkit/host.h"
#include "toolkit/window_object.h"

namespace {

struct Options {
  std::string archive;
  std::string png;
  std::string state;
  std::string layout;
  int width = 0;
  int height = 0;
  int sample_rows = 0;
};

int Usage(const char* why) {
  std::fprintf(stderr, "holvane_layoutview: %s\n"
               "usage: holvane_layoutview [--archive FILE] [--size WxH] [--state NAME] [--png OUT] [--sample-rows N] "
               "LAYOUT\n", why);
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
    if (arg == "--archive" || arg == "--png" || arg == "--state") {
      std::string& out = arg == "--archive" ? o.archive : arg == "--png" ? o.png : o.state;
      if (!value(out)) {
        status = Usage((arg + " needs a value").c_str());
        return std::nullopt;
      }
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
  if (o.layout.empty()) {
    status = Usage("no layout given");
    return std::nullopt;
  }
  return o;
}

class Host final : public toolkit::IToolkitHost {
 public:
  Host(skin::IImageEngine& images, const skin::ISkinStorage& storage, const skin::ISkinParser& strings)
      : images_(images), storage_(storage), strings_(strings) {}
  skin::IImageEngine& GetImageEngine() override { return images_; }
  const skin::ISkinStorage& GetSkinStorage() const override { return storage_; }
  std::wstring GetText(std::wstring_view key) const override { return strings_.GetString(key); }
  platform::IWindowSystem& GetWindowSystem() override { return windows_; }
  platform::ITextService& GetTextService() override { return text_; }

 private:
  skin::IImageEngine& images_;
  const skin::ISkinStorage& storage_;
  const skin::ISkinParser& strings_;
  platform::qt::QtWindowSystem windows_;
  platform::qt::QtTextService text_;
};

// The layout in a top-level window with the system's frame; the skinned
// frame and decorations come with the dialog classes.
class Root final : public toolkit::CContainerWndTS {
 public:
  explicit Root(toolkit::IToolkitHost& host) {
    SetEngine(&host);
    Create(platform::WindowOptions{});
  }
};

std::string Narrow(const std::wstring& s) { return skin::WideToUtf8(s); }

// Lists and trees come from layouts empty; sample rows show how they look
// with content: a list gets two columns, a tree groups of five, the second
// row selected; sliders stand at 40.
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

  Host host(images, *storage, parser);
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

  const skin::LayoutSize initial = record.GetSize(24);
  const int width = options->width > 0 ? options->width : (initial.width > 0 ? initial.width : 400);
  const int height = options->height > 0 ? options->height : (initial.height > 0 ? initial.height : 300);
  if (!options->state.empty()) root.SwitchState(skin::Utf8ToWide(options->state), false);
  const platform::Rect work = host.GetWindowSystem().WorkArea(nullptr);
  // Sizing the window lays the layout out.
  window.SetGeometry(platform::Rect::FromSize(work.left + std::max(0, (work.Width() - width) / 2),
                                              work.top + std::max(0, (work.Height() - height) / 2), width, height));

  if (!options->png.empty()) {
    platform::Surface shown;
    toolkit::ComposeWindowTree(root, shown);
    if (!WritePng(shown, width, height, options->png)) {
      std::fprintf(stderr, "holvane_layoutview: cannot write %s\n", options->png.c_str());
      return 1;
    }
    return 0;
  }

  const skin::LayoutSize minimum = record.GetSize(22);
  window.SetMinimumSize(platform::Size{minimum.width, minimum.height});
  root.SetVisible(true);
  (void)skipped;
  return QApplication::exec();
}
