// The simple dialogs on real (offscreen) Qt windows over a running engine
// with the built-in skin: ids and replacement, owners disabled by count,
// style 2 inside its owner, each kind's parts, values handed back, the
// about box. Controls are found and driven by name. Pictures of every kind
// go to /tmp/dialog_shots/.

#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "console/dialogs/simple_dialogs_module.h"
#include "console/engine/product_info.h"
#include "console/engine/tests/engine_fixture.h"
#include "console/toolkit_host/engine_toolkit_host.h"
#include "platform/headless_window.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_window.h"
#include "platform/qt/tests/support/qt_environment.h"
#include "skin/png_decoder.h"
#include "toolkit/base_dialog.h"
#include "toolkit/button.h"
#include "toolkit/combo_box.h"
#include "toolkit/edit.h"
#include "toolkit/flags.h"
#include "skin/parser/skin_parser.h"
#include "toolkit/picture.h"
#include "toolkit/text.h"
#include "toolkit/text_link.h"

namespace console::engine::testing {
namespace {

// Registers the Qt environment with gtest at static initialisation, which hands it to gtest to
// own, so it is set up before any test in this file runs; the pointer is kept only so the call has
// somewhere to happen.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new platform::qt::QtTestEnvironment);

using console::dialogs::CSimpleDlgBase;

// A room window stand-in: a plain skinned dialog with a handle.
class OwnerDialog final : public toolkit::CBaseDlgTS {
 public:
  using CBaseDlgTS::CBaseDlgTS;
};

// Builds the owner's layout: a 400 by 300 dialog named "owner" (minimum 100 by 100) with an empty
// child list, so it gets a window and a handle but no controls of its own.
skin::__packet OwnerRecord() {
  skin::__packet d(skin::kDialogType);
  d.SetText(skin::field::kName, L"owner");
  d.SetNumber(skin::field::kFlags, 0x800);
  d.SetSize(skin::field::dialog::kMinSize, {100, 100});
  d.SetSize(skin::field::dialog::kSize, {400, 300});
  d.SetRecord(skin::field::container::kChildren, skin::__packet(skin::kListType));
  return d;
}

// Copies the surface pixel by pixel with the top byte of each 32-bit pixel forced to 0xFF, so
// see-through parts of a transparent dialog come out solid in the picture; returns false when
// encoding or writing fails.
bool WritePng(const platform::Surface& shown, const std::string& path) {
  platform::Surface opaque(shown.width(), shown.height());
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) opaque.SetPixel(x, y, shown.Pixel(x, y) | 0xFF000000u);
  }
  std::vector<std::uint8_t> png;
  if (!skin::EncodePng(opaque.bits(), opaque.width(), opaque.height(), opaque.stride(), png)) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  // The stream's state after flush turns into false on any write error, which the caller checks
  // with EXPECT_TRUE.
  return static_cast<bool>(out.flush());
}

// Each test runs its body inside a live engine through Run; results_ and links_activated_ collect
// what the main slot received, and some tests read them after Run returns, when shut-down reports
// have also arrived.
class SimpleDialogsTest : public EngineTest {
 protected:
  // Runs the engine with the real module in slot 2 and recorders
  // elsewhere; `body` gets the engine and the module.
  void Run(const std::function<void(CGUIBase&, CSimpleDialogsModule&)>& body) {
    EngineConfig config = Config();
    // The dialogs slot gets the real module, every other slot a recorder sharing journal_,
    // reaction_ and release_; the engine owns the module, and module_ is only a raw pointer into
    // it.
    config.make_module = [this](int slot, IEngineEx& engine) -> std::shared_ptr<Modules::IGUIModule> {
      if (slot != kModuleDialogs) return std::make_shared<RecordingModule>(slot, journal_, reaction_, release_);
      // host_ can only be built here, because it needs the engine as a CGUIBase; MakeOwner and the
      // tests that build owners themselves rely on it existing by the time the body runs.
      host_.emplace(static_cast<CGUIBase&>(engine), EngineToolkitHost::Desktop{*desktop_, text_});
      auto made = std::make_shared<CSimpleDialogsModule>(engine, *host_);
      module_ = made.get();
      return made;
    };
    // Runs for every event a recorder receives; only the main slot's dialog results and link
    // activations are kept, the results copied so they can be read after the event is gone.
    reaction_ = [this](int slot, Event* event) {
      if (slot == kModuleMain && event->type == events::kDialogResult) {
        results_.push_back(*static_cast<DialogResultEvent*>(event));
      }
      if (slot == kModuleMain && event->type == events::kLinkActivated) {
        links_activated_.push_back(static_cast<LinkActivatedEvent*>(event)->dialog_id);
      }
    };
    // The body runs while the engine is up; owners_ is cleared only after RunWith has returned, so
    // owner windows outlive every dialog, including those still open at shut-down.
    ASSERT_EQ(RunWith([&](CGUIBase& engine) { body(engine, *module_); }, std::move(config)), 0);
    owners_.clear();
  }

  // Lets Qt and the engine's loop handle what is pending.
  void Settle() {
    // Each round handles Qt's pending events, then runs the engine loop until the quit posted just
    // before it; repeating lets work posted while handling, such as the destroy message after a
    // report, be handled too.
    for (int i = 0; i < 3; ++i) {
      QApplication::processEvents();
      loop_.PostQuit(0);
      loop_.Run();
    }
  }

  // Owners live until the run has ended, as room windows outlive their
  // dialogs.
  OwnerDialog* MakeOwner(platform::Rect where = platform::Rect::FromSize(200, 150, 400, 300)) {
    // Loaded without placement and then given an explicit geometry, so tests know exactly where
    // the owner stands when checking a dialog's position.
    auto* owner = owners_.emplace_back(std::make_unique<OwnerDialog>(*host_)).get();
    owner->Load(OwnerRecord(), toolkit::WithPlacement::kNo);
    owner->GetWindow()->SetGeometry(where);
    owner->SetVisible(true);
    Settle();
    return owner;
  }

  // The id is left as the request type's default, so the module picks one unless a test sets it;
  // style defaults to 1.
  DialogRequestEvent Request(std::int32_t kind, platform::WindowHandle owner, std::int32_t style = 1) {
    DialogRequestEvent r;
    r.kind = kind;
    r.style = style;
    r.owner = owner;
    r.text = L"The room's settings have changed. Apply the changes before closing?";
    return r;
  }

  // Taken by value because the module writes the id it chose into assigned_id of this very copy,
  // which is read back after Settle.
  std::int32_t Show(CGUIBase& engine, DialogRequestEvent request) {
    engine.Send(&request, kModuleDialogs);
    Settle();
    return request.assigned_id;
  }

  // Null when the dialog is null or when the named child is missing or of another type, so callers
  // can assert on the result; the default type suffices for visibility and enabled checks.
  template <typename T = toolkit::CObjectTS>
  static T* Control(CSimpleDlgBase* dialog, const std::wstring& name) {
    return dialog != nullptr ? dynamic_cast<T*>(dialog->FindChild(name)) : nullptr;
  }

  // Settles after the click so the report and the dialog's removal are handled before the test
  // looks at results_ or Find.
  void Click(CSimpleDlgBase* dialog, const std::wstring& name) {
    auto* button = Control<toolkit::CButtonTS>(dialog, name);
    ASSERT_NE(button, nullptr) << "no button " << std::string(name.begin(), name.end());
    button->Click();
    Settle();
  }

  // Composes the dialog's window and its children into one surface and saves it under the case's
  // name; an empty surface fails the test instead of writing a blank file.
  void Shoot(CSimpleDlgBase* dialog, const std::string& name) {
    ASSERT_NE(dialog, nullptr);
    std::filesystem::create_directories("/tmp/dialog_shots");
    platform::Surface shown;
    toolkit::ComposeWindowTree(*dialog, shown);
    ASSERT_GT(shown.width(), 0);
    EXPECT_TRUE(WritePng(shown, "/tmp/dialog_shots/" + name + ".png"));
  }

  platform::qt::QtWindowSystem windows_;
  // Tests that read what only the headless windows record switch to them.
  platform::HeadlessWindowSystem headless_;
  // Must be chosen before Run, since host_ is built on it when the module is made; the flash test
  // switches it to headless_ for that reason.
  platform::IWindowSystem* desktop_ = &windows_;
  platform::qt::QtTextService text_;
  std::optional<EngineToolkitHost> host_;
  std::vector<std::unique_ptr<OwnerDialog>> owners_;
  // Set during module creation and valid only while Run's body executes.
  CSimpleDialogsModule* module_ = nullptr;
  std::vector<DialogResultEvent> results_;
  std::vector<std::int32_t> links_activated_;
};

TEST_F(SimpleDialogsTest, IdsAreAssignedReusedAndANewerRequestReplacesTheOpenDialog) {
  Run([&](CGUIBase& engine, CSimpleDialogsModule& module) {
    OwnerDialog* owner = MakeOwner();
    // Without an asked id, open dialogs get 10000 and then 10001, counting up while both stay
    // open.
    EXPECT_EQ(Show(engine, Request(dialog::kKindWarning, owner->Handle())), 10000);
    EXPECT_EQ(Show(engine, Request(dialog::kKindWarning, owner->Handle())), 10001);

    DialogRequestEvent five = Request(dialog::kKindWarning, owner->Handle());
    five.id = 5;
    EXPECT_EQ(Show(engine, five), 5);
    // Button 1 closes dialog 5 and it leaves the module at once, which frees id 5 for the next
    // automatic request.
    Click(module.Find(5), L"but1_sd");
    EXPECT_EQ(module.Find(5), nullptr);
    EXPECT_EQ(Show(engine, Request(dialog::kKindWarning, owner->Handle())), 5) << "a closed small id is reused";

    // The same id again: the old dialog reports cancelled, the new one stays.
    DialogRequestEvent first = Request(dialog::kKindYesNo, owner->Handle());
    // A second request with the same id 40 replaces the open dialog: the first reports cancel
    // carrying its own tag 1, and the new text is shown in the dialog now found under 40.
    first.id = 40;
    first.tag = 1;
    Show(engine, first);
    DialogRequestEvent second = first;
    second.tag = 2;
    second.text = L"Newer";
    Show(engine, second);
    ASSERT_FALSE(results_.empty());
    EXPECT_EQ(results_.back().id, 40);
    EXPECT_EQ(results_.back().tag, 1);
    EXPECT_EQ(results_.back().button, dialog::kButtonCancel);
    ASSERT_NE(module.Find(40), nullptr);
    EXPECT_EQ(Control<toolkit::CTextTS>(module.Find(40), L"multiline_text_sd")->GetLabel(), L"Newer");

    // One new-version message at a time.
    DialogRequestEvent news = Request(dialog::kKindWarning, 0, 0);
    news.id = dialog::kIdNewVersion;
    Show(engine, news);
    const std::size_t reported = results_.size();
    const std::size_t open = module.OpenCount();
    Show(engine, news);
    EXPECT_EQ(results_.size(), reported) << "the second one is dropped, the first stays";
    EXPECT_EQ(module.OpenCount(), open);
  });
}

TEST_F(SimpleDialogsTest, OwnersStayDisabledUntilTheLastOfTheirDialogsCloses) {
  Run([&](CGUIBase& engine, CSimpleDialogsModule& module) {
    OwnerDialog* owner = MakeOwner();
    const platform::WindowHandle handle = owner->Handle();
    // Styles 1 and 0 both disable the owner, counted per dialog, so two dialogs give a count of 2.
    const std::int32_t a = Show(engine, Request(dialog::kKindWarning, handle, 1));
    const std::int32_t b = Show(engine, Request(dialog::kKindYesNo, handle, 0));
    EXPECT_FALSE(owner->GetWindow()->IsEnabled());
    EXPECT_EQ(module.DisableCount(handle), 2);
    // The owner is disabled but each dialog's own first button stays enabled.
    for (std::int32_t id : {a, b}) {
      EXPECT_TRUE(Control(module.Find(id), L"but1_sd")->IsEnabled()) << id << ": the dialog stays usable";
    }

    const std::int32_t inside = Show(engine, Request(dialog::kKindWarning, handle, 2));
    EXPECT_EQ(module.DisableCount(handle), 2) << "style 2 never disables its owner";

    // Closing one of two drops the count to 1; the owner is enabled again only when the count
    // reaches 0 with the second close.
    Click(module.Find(a), L"but1_sd");
    EXPECT_FALSE(owner->GetWindow()->IsEnabled()) << "one dialog still open";
    EXPECT_EQ(module.DisableCount(handle), 1);
    Click(module.Find(b), L"but2_sd");
    EXPECT_TRUE(owner->GetWindow()->IsEnabled());
    EXPECT_EQ(module.DisableCount(handle), 0);
    Click(module.Find(inside), L"but1_sd");
    EXPECT_TRUE(owner->GetWindow()->IsEnabled());

    // A hidden owner gets its dialog hidden: never shown, nothing disabled.
    owner->SetVisible(false);
    Settle();
    // Shown against a hidden owner, the dialog stays hidden and adds no count, and closing it
    // leaves the count at 0 rather than going below.
    const std::int32_t hidden = Show(engine, Request(dialog::kKindWarning, handle, 1));
    ASSERT_NE(module.Find(hidden), nullptr);
    EXPECT_FALSE(module.Find(hidden)->GetWindow()->IsVisible());
    EXPECT_EQ(module.DisableCount(handle), 0);
    Click(module.Find(hidden), L"but1_sd");
    EXPECT_EQ(module.DisableCount(handle), 0);
    EXPECT_TRUE(owner->GetWindow()->IsEnabled());
  });
}

TEST_F(SimpleDialogsTest, StyleTwoSitsInsideItsOwnerAndFollowsItsResize) {
  Run([&](CGUIBase& engine, CSimpleDialogsModule& module) {
    // With the owner at 100,100 sized 420 by 320, o.right is 520 and o.bottom 420, so the dialog's
    // corner should land at 250,220 with width 260; after growing to 600 by 480 it moves to
    // 430,380.
    OwnerDialog* owner = MakeOwner(platform::Rect::FromSize(100, 100, 420, 320));
    DialogRequestEvent request = Request(dialog::kKindWarning, owner->Handle(), 2);
    // Right and bottom alignment count from the owner's right and bottom
    // edges to the dialog's left and top.
    request.position = {270, 200, 260, 0};
    // Position's fourth value is 0, so the height comes from the dialog's visible parts, hence the
    // check that it ends above the owner's bottom.
    request.alignment = toolkit::kAlignRight | toolkit::kAlignBottom;
    const std::int32_t id = Show(engine, request);
    CSimpleDlgBase* dialog = module.Find(id);
    ASSERT_NE(dialog, nullptr);
    const auto check = [&](const char* when) {
      const platform::Rect o = owner->GetWindow()->Geometry();
      const platform::Rect d = dialog->GetWindow()->Geometry();
      EXPECT_EQ(d.left, o.right - 270) << when;
      EXPECT_EQ(d.top, o.bottom - 200) << when;
      EXPECT_EQ(d.Width(), 260) << when;
      EXPECT_LT(d.bottom, o.bottom) << when << ": the dialog takes the height its parts need";
    };
    check("first placed");
    owner->GetWindow()->SetGeometry(platform::Rect::FromSize(100, 100, 600, 480));
    Settle();
    check("after the owner grew");
    owner->GetWindow()->SetGeometry(platform::Rect::FromSize(150, 90, 500, 400));
    Settle();
    check("after the owner moved and shrank");
    // Style 2 leaves the owner enabled while it is open inside it.
    EXPECT_TRUE(owner->GetWindow()->IsEnabled());
    Shoot(dialog, "style2_inside_owner");
  });
}

// The warning, error and yes/no kinds show a named icon and the message; input and combo show no
// icon but a label and their field; buttons 2 and 3 appear only for the kinds that offer them.
TEST_F(SimpleDialogsTest, EachKindShowsItsParts) {
  struct Case {
    std::int32_t kind;
    std::int32_t style;
    const wchar_t* icon;  // named picture, or null for none
    bool button2;
    bool button3;
    bool message;
    const wchar_t* field;  // the input shown, or null
    const char* shot;
  };
  const Case cases[] = {
      {dialog::kKindWarning, 1, L"warning_icon", false, false, true, nullptr, "kind1_warning_transparent"},
      {dialog::kKindError, 1, L"error_icon", false, false, true, nullptr, "kind2_error_transparent"},
      {dialog::kKindYesNo, 0, L"question_icon", true, false, true, nullptr, "kind3_yes_no_opaque"},
      {dialog::kKindYesNoCancel, 1, L"question_icon", true, true, true, nullptr, "kind4_yes_no_cancel"},
      {dialog::kKindInput, 0, nullptr, true, false, false, L"edit_sd", "kind5_input"},
      {dialog::kKindCombo, 1, nullptr, true, false, false, L"combo_sd", "kind6_combo"},
  };
  Run([&](CGUIBase& engine, CSimpleDialogsModule& module) {
    OwnerDialog* owner = MakeOwner();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.shot);
      DialogRequestEvent request = Request(c.kind, owner->Handle(), c.style);
      request.label = L"Nickname of the new operator";
      const std::int32_t id = Show(engine, request);
      CSimpleDlgBase* dialog = module.Find(id);
      ASSERT_NE(dialog, nullptr);
      EXPECT_TRUE(dialog->GetWindow()->IsVisible());
      auto* icon = Control<toolkit::CPictureTS>(dialog, L"picture_icon");
      ASSERT_NE(icon, nullptr);
      // The icon control exists in every kind and is only hidden when the kind has none; when
      // shown it must hold the skin's picture of that name.
      EXPECT_EQ(icon->IsVisible(), c.icon != nullptr);
      if (c.icon != nullptr) EXPECT_EQ(icon->GetReference(), engine.GetSkin().GetPicture(c.icon));
      EXPECT_TRUE(Control(dialog, L"but1_sd")->IsVisible());
      EXPECT_EQ(Control(dialog, L"but2_sd")->IsVisible(), c.button2);
      EXPECT_EQ(Control(dialog, L"but3_sd")->IsVisible(), c.button3);
      EXPECT_EQ(Control(dialog, L"multiline_text_sd")->IsVisible(), c.message);
      // The field's label is shown for both input kinds, while edit and combo are shown only for
      // their own kind.
      EXPECT_EQ(Control(dialog, L"combo_edit_text_sd")->IsVisible(), c.field != nullptr);
      EXPECT_EQ(Control(dialog, L"edit_sd")->IsVisible(), c.field != nullptr && std::wstring(c.field) == L"edit_sd");
      EXPECT_EQ(Control(dialog, L"combo_sd")->IsVisible(), c.field != nullptr && std::wstring(c.field) == L"combo_sd");
      EXPECT_FALSE(Control(dialog, L"checkbox_sd")->IsVisible());
      // Everything shown lies inside the dialog and above the buttons.
      const int buttons_top = Control(dialog, L"but1_sd")->GetRect().top;
      // Only visible parts are compared, since hidden ones may keep any rectangle; the
      // four-character prefix names the part in the failure message.
      for (const wchar_t* name : {L"picture_icon", L"multiline_text_sd", L"edit_sd", L"combo_sd"}) {
        toolkit::CObjectTS* part = Control(dialog, name);
        if (part->IsVisible()) EXPECT_LE(part->GetRect().bottom, buttons_top) << std::string(name, name + 4);
      }
      Shoot(dialog, c.shot);
      // Each dialog is closed before the next kind is shown, so every case starts with no other
      // dialog of this owner open.
      Click(dialog, L"but1_sd");
    }
  });
}

TEST_F(SimpleDialogsTest, ClosingReportsTheButtonOfTheKind) {
  struct Case {
    std::int32_t kind;
    const wchar_t* how;  // a button's name, or "escape"
    std::int32_t button;
  };
  // Escape or the frame's close gives the kind's cancelling value: 0 for a warning, yes/no/cancel
  // and combo, but 2 for yes/no; yes/no/cancel's third button and input's second also give 0.
  const Case cases[] = {
      {dialog::kKindWarning, L"but1_sd", 1},  {dialog::kKindWarning, L"escape", 0},
      {dialog::kKindYesNo, L"but1_sd", 1},    {dialog::kKindYesNo, L"but2_sd", 2},
      {dialog::kKindYesNo, L"escape", 2},     {dialog::kKindYesNoCancel, L"but2_sd", 2},
      {dialog::kKindYesNoCancel, L"but3_sd", 0}, {dialog::kKindYesNoCancel, L"escape", 0},
      {dialog::kKindInput, L"but1_sd", 1},    {dialog::kKindInput, L"but2_sd", 0},
      {dialog::kKindCombo, L"escape", 0},     {dialog::kKindYesNo, L"close", 2},
  };
  Run([&](CGUIBase& engine, CSimpleDialogsModule& module) {
    OwnerDialog* owner = MakeOwner();
    for (const Case& c : cases) {
      // The names are plain ASCII, so widening back char by char gives the readable form used in
      // the trace and the comparisons.
      const std::string how(c.how, c.how + std::wcslen(c.how));
      SCOPED_TRACE("kind " + std::to_string(c.kind) + " by " + how);
      const std::int32_t id = Show(engine, Request(c.kind, owner->Handle()));
      CSimpleDlgBase* dialog = module.Find(id);
      ASSERT_NE(dialog, nullptr);
      const std::size_t before = results_.size();
      if (how == "escape") {
        // True means the dialog took the Escape key itself.
        EXPECT_TRUE(dialog->OnKeyPress(platform::KeyEvent{platform::kKeyEscape, 0, {}, false}));
        Settle();
      } else if (how == "close") {
        dialog->Close();  // the frame's close button
        Settle();
      } else {
        Click(dialog, c.how);
      }
      ASSERT_EQ(results_.size(), before + 1);
      EXPECT_EQ(results_.back().button, c.button);
      EXPECT_EQ(results_.back().kind, c.kind);
      // After any way of closing, exactly one result arrives and the id is no longer open.
      EXPECT_EQ(module.Find(id), nullptr);
    }
  });
}

TEST_F(SimpleDialogsTest, InputPasswordCheckBoxTagAndExtrasAreHandedBack) {
  Run([&](CGUIBase& engine, CSimpleDialogsModule& module) {
    OwnerDialog* owner = MakeOwner();
    DialogRequestEvent request = Request(dialog::kKindInput, owner->Handle(), 0);
    request.label = L"Password of the room";
    request.password = true;
    request.input_text = L"s3cret";
    request.input_limit = 12;
    request.check_box = true;
    request.check_box_text = L"Remember it";
    request.tag = 77;
    request.extra = {{L"room", L"lobby"}};
    const std::int32_t id = Show(engine, request);
    CSimpleDlgBase* dialog = module.Find(id);
    auto* edit = Control<toolkit::CEditTS>(dialog, L"edit_sd");
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->IsPassword());
    // A password field shows bullets, so the native control's text never equals the value given.
    EXPECT_NE(edit->NativeEdit()->Text(), L"s3cret") << "the field shows bullets only";
    EXPECT_TRUE(Control(dialog, L"checkbox_sd")->IsVisible());
    Shoot(dialog, "kind5_password_check_box");
    edit->SetValue(L"new-s3cret", 0);
    // Ticks the check box before closing, so the result must report it both present and checked.
    Click(dialog, L"checkbox_sd");
    // Button 2 reports 0 and still hands the text back.
    Click(dialog, L"but2_sd");
    ASSERT_EQ(results_.size(), 1u);
    const DialogResultEvent& r = results_[0];
    EXPECT_EQ(r.button, dialog::kButtonCancel);
    EXPECT_EQ(r.input, L"new-s3cret");
    EXPECT_TRUE(r.has_check_box);
    EXPECT_TRUE(r.checked);
    EXPECT_EQ(r.tag, 77);
    // The request's extras, tag and owner handle come back unchanged in the result.
    EXPECT_EQ(r.extra, request.extra);
    EXPECT_EQ(r.owner, owner->Handle());

    // No check box is asked here, so the result reports none; the preset text comes back as the
    // input when button 1 closes it.
    DialogRequestEvent combo = Request(dialog::kKindCombo, owner->Handle(), 1);
    combo.input_text = L"operator";
    CSimpleDlgBase* second = module.Find(Show(engine, combo));
    Click(second, L"but1_sd");
    ASSERT_EQ(results_.size(), 2u);
    EXPECT_EQ(results_[1].input, L"operator");
    EXPECT_EQ(results_[1].button, dialog::kButton1);
    EXPECT_FALSE(results_[1].has_check_box);
  });
}

TEST_F(SimpleDialogsTest, TheAboutBoxNamesVersionAndLicenceAndOpensItsLinks) {
  Run([&](CGUIBase& engine, CSimpleDialogsModule& module) {
    OwnerDialog* owner = MakeOwner();
    DialogRequestEvent request = Request(dialog::kKindAbout, owner->Handle(), 0);
    request.id = 1001;
    Show(engine, request);
    // Found by the explicit id 1001 rather than an assigned one.
    CSimpleDlgBase* about = module.Find(1001);
    ASSERT_NE(about, nullptr);
    int major = 0, minor = 0, build = 0, revision = 0;
    engine.GetVersion(major, minor, build, revision);
    // The version line uses the engine's major, minor and build numbers; the revision is left out.
    EXPECT_EQ(Control<toolkit::CTextTS>(about, L"version_text_sd")->GetLabel(),
              L"Holvane, Version " + std::to_wstring(major) + L"." + std::to_wstring(minor) + L" (build " +
                  std::to_wstring(build) + L")");
    EXPECT_NE(Control<toolkit::CTextTS>(about, L"license_text_sd")->GetLabel().find(
                  L"GNU General Public License, version 3 or later"),
              std::wstring::npos);
    Shoot(about, "kind106_about");
    // Each link opens one page, in click order: the contact link opens kHelpPage, the blog link
    // kBlogPage.
    Click(about, L"contact_text_sd_button");
    Click(about, L"blog_text_sd_button");
    ASSERT_EQ(links_.size(), 2u);
    EXPECT_EQ(links_[0], kHelpPage);
    EXPECT_EQ(links_[1], kBlogPage);
    EXPECT_NE(module.Find(1001), nullptr) << "links leave the about box open";
    Click(about, L"but1_sd");
    EXPECT_EQ(module.Find(1001), nullptr);
  });
}

// The link in the message tells every module its dialog id and makes the engine open the download
// page, while the dialog stays open.
TEST_F(SimpleDialogsTest, TheMessagesLinkTellsEveryModuleAndTheEngineOpensItsPage) {
  Run([&](CGUIBase& engine, CSimpleDialogsModule& module) {
    DialogRequestEvent request = Request(dialog::kKindError, 0, 1);
    request.id = dialog::kIdVersionNotSupported;
    request.text = L"This version of the console is no longer supported. <a>Get the new one</a>";
    // The shown link text comes from link_text, not from the text between the markup in the
    // message.
    request.link_text = L"Download";
    Show(engine, request);
    CSimpleDlgBase* error = module.Find(dialog::kIdVersionNotSupported);
    ASSERT_NE(error, nullptr);
    auto* text = Control<toolkit::CTextWithLinkTS>(error, L"multiline_text_sd");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetLinkText(), L"Download");
    Shoot(error, "kind2_error_with_link");
    Click(error, L"multiline_text_sd_button");
    EXPECT_EQ(links_activated_, std::vector<std::int32_t>{dialog::kIdVersionNotSupported});
    EXPECT_EQ(links_, std::vector<std::string>{kDownloadPage});
    EXPECT_NE(module.Find(dialog::kIdVersionNotSupported), nullptr);
  });
}

TEST_F(SimpleDialogsTest, TheEnginesWarningIsARealDialogAndShutDownReportsWhatIsOpen) {
  Run([&](CGUIBase& engine, CSimpleDialogsModule& module) {
    // The engine's own warning goes through the dialogs module like any request; kAssignId lets
    // the module pick, giving the first automatic id, 10000.
    engine.ShowWarning(dialog::kAssignId, engine.GetEngineWindow(), L"The skin has a problem.", 0);
    Settle();
    CSimpleDlgBase* warning = module.Find(10000);
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->GetWindow()->IsVisible());
    EXPECT_EQ(Control<toolkit::CTextTS>(warning, L"multiline_text_sd")->GetLabel(), L"The skin has a problem.");
    DialogRequestEvent question = Request(dialog::kKindYesNo, 0, 0);
    question.id = 1005;
    Show(engine, question);
    // Nothing reports while both dialogs stay open.
    EXPECT_TRUE(results_.empty());
  });
  // The run ended with both open: each reported as closed by Escape.
  ASSERT_EQ(results_.size(), 2u);
  // At shut-down each open dialog reports as if closed by Escape, which for yes/no means button 2
  // and for the warning cancel.
  for (const DialogResultEvent& r : results_) {
    EXPECT_EQ(r.button, r.kind == dialog::kKindYesNo ? dialog::kButton2 : dialog::kButtonCancel) << r.id;
  }
}

TEST_F(SimpleDialogsTest, ADialogHidesAndShowsWithItsOwnerAndCanBringItBack) {
  Run([&](CGUIBase& engine, CSimpleDialogsModule& module) {
    OwnerDialog* owner = MakeOwner();
    const std::int32_t id = Show(engine, Request(dialog::kKindWarning, owner->Handle(), 1));
    platform::IPlatformWindow* window = module.Find(id)->GetWindow();
    ASSERT_TRUE(window->IsVisible());
    // Hiding the owner hides its dialog, and showing it again shows the dialog again.
    owner->SetVisible(false);
    Settle();
    EXPECT_FALSE(window->IsVisible()) << "hidden with its owner";
    owner->SetVisible(true);
    Settle();
    EXPECT_TRUE(window->IsVisible()) << "shown again with it";

    // An owner hidden to the tray is brought back for a dialog that asks.
    owner->SetVisible(false);
    Settle();
    DialogRequestEvent restore = Request(dialog::kKindError, owner->Handle(), 1);
    // Asking to restore the owner makes a hidden owner visible again for this dialog, which is
    // then shown too.
    restore.restore_owner = true;
    const std::int32_t second = Show(engine, restore);
    EXPECT_TRUE(owner->GetWindow()->IsVisible());
    EXPECT_TRUE(module.Find(second)->GetWindow()->IsVisible());
  });
}

TEST_F(SimpleDialogsTest, AFlashRequestAsksForAttentionOnlyWhileTheOwnerIsCovered) {
  // Switched before Run because host_ is built on desktop_ when the module is made; the headless
  // window records attention requests.
  desktop_ = &headless_;
  Run([&](CGUIBase& engine, CSimpleDialogsModule&) {
    OwnerDialog* owner = MakeOwner();
    auto* window = static_cast<platform::HeadlessWindow*>(owner->GetWindow());
    DialogRequestEvent request = Request(dialog::kKindWarning, owner->Handle(), 1);
    request.flash_owner = true;
    Show(engine, request);  // the owner is not the active window
    // While the owner is not active, the flash request records exactly one attention request, with
    // the value 1000.
    EXPECT_EQ(window->AttentionRequests(), std::vector<int>{1000});
    window->Activate();
    // With the owner active, the same request adds no second attention request.
    Show(engine, request);
    EXPECT_EQ(window->AttentionRequests().size(), 1u) << "an active owner is in plain view";
  });
}

TEST_F(SimpleDialogsTest, ADialogWhoseOwnerWindowWentStillReportsOnce) {
  Run([&](CGUIBase& engine, CSimpleDialogsModule& module) {
    // Owned here rather than in owners_, so it can be destroyed while its dialog is still open.
    auto owner = std::make_unique<OwnerDialog>(*host_);
    owner->Load(OwnerRecord(), toolkit::WithPlacement::kNo);
    owner->SetVisible(true);
    Settle();
    DialogRequestEvent request = Request(dialog::kKindInput, owner->Handle(), 1);
    request.input_text = L"typed";
    const std::int32_t id = Show(engine, request);
    ASSERT_NE(module.Find(id), nullptr);
    // The owner's windows take the dialog's with them, yet the module still holds the dialog and
    // no report is given then.
    owner.reset();  // its windows take the dialog's with them
    Settle();
    EXPECT_TRUE(results_.empty());
  });
  // The only report comes at shut-down, once, with the cancel value of an Escape close.
  ASSERT_EQ(results_.size(), 1u) << "shut-down reports it as closed by Escape";
  EXPECT_EQ(results_[0].button, dialog::kButtonCancel);
}

}  // namespace
}  // namespace console::engine::testing
