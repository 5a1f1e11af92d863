// Text entry: the password store and its merges on the edit's own text, the
// input filter and its balloon, the notifications, the MULTILINE warning,
// the edit frame's states, Tab through edits, and typing into the native
// edit of a real Qt window on the offscreen platform.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCompleter>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "platform/headless_message_loop.h"
#include "platform/headless_text_edit.h"
#include "platform/qt/qt_window.h"
#include "platform/qt/test_input.h"
#include "support/test_host.h"
#include "toolkit/base_dialog.h"
#include "toolkit/edit.h"
#include "toolkit/flags.h"
#include "toolkit/messages.h"
#include "toolkit/password_store.h"

namespace toolkit {
namespace {

using testing::Element;
using testing::List;
using testing::Pump;
using testing::WaitFor;

// Registered during static initialisation, so one QApplication exists before any test runs; gtest
// owns the environment, and the pointer is kept only so that the call runs.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new testing::QtEnvironment);

constexpr wchar_t kBullet = platform::kPasswordBullet;

// Twice: what a frame passes on is posted while the first round runs.
std::wstring Bullets(std::size_t n) { return std::wstring(n, kBullet); }

// Widens nothing back: each unit is cut to a char, which is enough for the ASCII names and state
// names used in traces and comparisons.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// The tip record the edits' balloons are built from: field 17 names the string used as the
// balloon's title and field 18 the string used as its text, both of which HeadlessHost supplies.
skin::__packet TipRecord() {
  skin::__packet tip(skin::kToolTipType);
  tip.SetNumber(4, 0x40);
  tip.SetNumber(16, 2);
  tip.SetText(17, L"tt_unacceptable_character");
  tip.SetText(18, L"tt_tooltip_for_edit");
  tip.SetNumber(19, 32);
  tip.SetNumber(20, 1);
  return tip;
}

// Each edit is visible at x 10 and the given y, 160 by 22; field 7 is the id that notifications
// carry in wparam. With tip false there is no field 16, and so no balloon.
skin::__packet EditRecord(const std::wstring& name, std::int32_t id, std::int32_t flags, int y, bool tip = true) {
  skin::__packet e = Element(skin::kEditType, name, 0x3, {10, y, 160, 22}, kFlagVisible | flags);
  e.SetNumber(7, id);
  if (tip) e.SetRecord(16, TipRecord());
  return e;
}

// All edit dialogs here share the same flags and a 320 by 260 size; this overload hides the shared
// builder inside this file.
skin::__packet DialogRecord(const std::vector<skin::__packet>& children) {
  return testing::DialogRecord(0x800, children, {320, 260});
}

struct Received {
  platform::MessageId id;
  std::uintptr_t wparam;
  std::intptr_t lparam;
};

class RecordingDialog final : public CBaseDlgTS {
 public:
  using CBaseDlgTS::CBaseDlgTS;
  // Only the three edit notifications are recorded, and every message still goes on to the base
  // dialog.
  std::vector<Received> messages;
  std::vector<std::int32_t> commands;
  std::intptr_t OnMessage(const platform::Message& m) override {
    if (m.id == kMsgEditEmptyChange || m.id == kMsgEditFocus || m.id == kMsgEditChange) {
      messages.push_back(Received{m.id, m.wparam, m.lparam});
    }
    return CBaseDlgTS::OnMessage(m);
  }
  void OnCommand(std::int32_t id) override { commands.push_back(id); }
  // Returns this id's recorded messages in arrival order and removes them, so a later Take sees
  // only newer ones.
  std::vector<Received> Take(platform::MessageId id) {
    std::vector<Received> out;
    for (const Received& r : messages) {
      if (r.id == id) out.push_back(r);
    }
    std::erase_if(messages, [id](const Received& r) { return r.id == id; });
    return out;
  }
};

// Records what the balloon asks of its timer instead of firing; tests call OnTimer on the balloon
// by hand.
class FakeTimer final : public ITipTimer {
 public:
  void Start(unsigned ms) override {
    running = true;
    last_ms = ms;
  }
  void Stop() override { running = false; }
  bool running = false;
  unsigned last_ms = 0;
};

class HeadlessHost final : public testing::LoopHost {
 public:
  // Supplies the strings named by the tip record and by the frame's hint key, and collects warning
  // boxes as "title|text" instead of showing them.
  HeadlessHost() {
    strings[L"tt_unacceptable_character"] = L"Unacceptable character";
    strings[L"tt_tooltip_for_edit"] = L"You can only type letters here.";
    strings[L"hint_key"] = L"Your nickname";
  }
  void ShowWarningBox(const std::wstring& title, const std::wstring& text) override {
    warnings.push_back(title + L"|" + text);
  }
  std::vector<std::wstring> warnings;
};

// nullptr when no child has that name or the child is not an edit.
CEditTS* EditIn(CContainerBaseTS& c, const wchar_t* name) { return dynamic_cast<CEditTS*>(c.FindChild(name)); }

// The headless window system gives each edit a headless native edit, which tests drive the way a
// user would.
platform::HeadlessTextEdit& Native(CEditTS& edit) {
  auto* native = dynamic_cast<platform::HeadlessTextEdit*>(edit.NativeEdit());
  EXPECT_NE(native, nullptr);
  return *native;
}

// One user action on the native edit: a key, typed text or a paste, after
// putting the caret or selection at [start, end).
struct Action {
  // Caret or selection set before the action; equal start and end give a plain caret.
  int start;
  int end;
  int key;  // 0: type or paste `text`
  const wchar_t* text;
};

TEST(PasswordEditTest, MergesKeepBulletsInTheEditAndTheTypedTextInTheStore) {
  struct Case {
    const char* what;
    const wchar_t* before;
    Action action;
    const wchar_t* after;
  };
  // Each case loads `before` into the store, acts on the bullets and expects `after`: for example
  // "abcdef" with [2, 4) overtyped by "X" loses "cd" and becomes "abXef".
  const Case cases[] = {
      {"typing at the end", L"abc", {3, 3, 0, L"d"}, L"abcd"},
      {"typing at the start", L"abc", {0, 0, 0, L"x"}, L"xabc"},
      {"typing in the middle", L"abcdef", {2, 2, 0, L"X"}, L"abXcdef"},
      {"overtyping a selection in the middle", L"abcdef", {2, 4, 0, L"X"}, L"abXef"},
      {"overtyping everything", L"abcdef", {0, 6, 0, L"Z"}, L"Z"},
      {"Backspace in the middle", L"abcdef", {3, 3, platform::kKeyBack, nullptr}, L"abdef"},
      {"Backspace at the start does nothing", L"abc", {0, 0, platform::kKeyBack, nullptr}, L"abc"},
      {"Delete in the middle", L"abcdef", {3, 3, platform::kKeyDelete, nullptr}, L"abcef"},
      {"Delete of a selection", L"abcdef", {1, 4, platform::kKeyDelete, nullptr}, L"aef"},
      {"Backspace of a selection at the end", L"abcdef", {4, 6, platform::kKeyBack, nullptr}, L"abcd"},
      {"pasting over a selection", L"abcdef", {1, 5, 0, L"PQR"}, L"aPQRf"},
      {"pasting into the empty edit", L"", {0, 0, 0, L"s3cr\u00e9t"}, L"s3cr\u00e9t"},
      // Beyond the first plane: two 16-bit units, two bullets.
      {"typing a character beyond the first plane", L"ab", {1, 1, 0, L"\U0001F600"}, L"a\U0001F600b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh host and dialog for each case, so no store, caret or balloon carries over.
    HeadlessHost host;
    RecordingDialog d(host);
    d.Load(DialogRecord({EditRecord(L"pw", 5, CEditTS::kFlagPassword, 10)}), WithPlacement::kNo);
    CEditTS* edit = EditIn(d, L"pw");
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->IsPassword());
    // SetValue fills the store, and the native edit shows one bullet per stored unit.
    edit->SetValue(c.before, 0);
    platform::HeadlessTextEdit& native = Native(*edit);
    EXPECT_EQ(native.Text(), Bullets(std::wcslen(c.before)));
    native.SetSelection(c.action.start, c.action.end);
    if (c.action.key != 0) {
      native.Key(platform::KeyEvent{c.action.key, 0, {}, false});
    } else {
      native.Paste(c.action.text);
    }
    std::size_t units = 0;
    // Counts UTF-16 units: a code point above 0xFFFF takes two, so with a 32-bit wchar_t
    // "a\U0001F600b" gives 1 + 2 + 1 = 4 bullets; where wchar_t is 16 bits the literal already
    // holds two units and the total is the same.
    for (const wchar_t* p = c.after; *p != 0; ++p) units += static_cast<std::uint32_t>(*p) > 0xFFFF ? 2 : 1;
    EXPECT_EQ(native.Text(), Bullets(units)) << "the edit's own text is bullets only";
    EXPECT_EQ(edit->GetValue(), c.after);
    // GetEditText also returns the stored text, not the bullets the native edit holds.
    EXPECT_EQ(edit->GetEditText(), c.after);
    // The caret stays where the edit put it.
    int start = 0;
    int end = 0;
    native.Selection(start, end);
    // Whatever the action, no selection is left behind.
    EXPECT_EQ(start, end);
  }
}

TEST(PasswordEditTest, TypingKeyByKeyAndFailedMerges) {
  HeadlessHost host;
  FakeTimer timer;  // outlives the edit's balloon
  RecordingDialog d(host);
  d.Load(DialogRecord({EditRecord(L"pw", 5, CEditTS::kFlagPassword, 10)}), WithPlacement::kNo);
  CEditTS* edit = EditIn(d, L"pw");
  edit->SetBalloonTimer(&timer);
  platform::HeadlessTextEdit& native = Native(*edit);
  // Seven typed units give seven bullets, and the store holds the plain text.
  native.Type(L"hunter2");
  EXPECT_EQ(native.Text(), Bullets(7));
  EXPECT_EQ(edit->GetValue(), L"hunter2");
  // Two Left presses put the caret between "hunte" and "r2", so "_" lands at index 5.
  native.Key(platform::KeyEvent{platform::kKeyLeft, 0, {}, false});
  native.Key(platform::KeyEvent{platform::kKeyLeft, 0, {}, false});
  native.Type(L"_");
  EXPECT_EQ(edit->GetValue(), L"hunte_r2");
  // An accepted merge does not show the balloon.
  EXPECT_FALSE(edit->Balloon()->IsShown());

  // Text that cannot be one edit of the stored characters: new characters
  // in two runs, or more bullets than stored. The store keeps its text,
  // the bullets come back and the balloon explains.
  for (const std::wstring& bad : {std::wstring(L"a") + Bullets(2) + L"b", Bullets(12)}) {
    // The whole text is replaced at once and set against the eight stored characters: "a", two
    // bullets, "b" has new characters in two separate runs, and twelve bullets outnumber the
    // stored characters.
    native.SetText(bad);
    EXPECT_EQ(edit->GetValue(), L"hunte_r2");
    EXPECT_EQ(native.Text(), Bullets(8));
    EXPECT_TRUE(edit->Balloon()->IsShown());
    // Hidden before the next bad text, so that the next IsShown check can only pass through a
    // fresh show.
    edit->Balloon()->Hide();
  }
}

TEST(PasswordStoreTest, CharactersAreMaskedAndEveryReleasedBlockIsZero) {
  // Static, so the hook can use it from a lambda without captures.
  static std::vector<std::vector<unsigned char>> released;
  ZeroingChars::SetReleaseHook([](const void* block, std::size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(block);
    released.emplace_back(p, p + bytes);
  });
  // Cleared after the hook is installed, since a static vector keeps blocks from any earlier run
  // in the same process.
  released.clear();
  {
    PasswordStore store(0x1234);
    const std::wstring secret = L"correct horse battery staple, and more to grow the buffer";
    store.Assign(secret);
    for (std::size_t i = 0; i < secret.size(); ++i) {
      // Raw holds masked units, so no stored unit may equal its plain character.
      EXPECT_NE(store.Raw()[i], static_cast<std::uint16_t>(secret[i])) << "masked at " << i;
    }
    store.Erase(3, 10);
    store.Insert(2, L"XYZ");
    // expected replays the same steps on a plain string: erase 10 units from index 3, then insert
    // "XYZ" at index 2.
    std::wstring expected = secret;
    expected.erase(3, 10);
    expected.insert(2, L"XYZ");
    EXPECT_EQ(store.Text(), expected) << "characters that moved keep their value under another mask entry";
    // The slots an erase gives up hold nothing.
    const std::uint16_t* raw = store.Raw().data();
    store.Erase(0, store.Length());
    EXPECT_EQ(raw[0], 0);
    EXPECT_EQ(raw[1], 0);
  }
  // Unhooked before the checks; the store was already destroyed when its scope ended, so its final
  // block is recorded.
  ZeroingChars::SetReleaseHook(nullptr);
  ASSERT_FALSE(released.empty()) << "the store grew and was destroyed: blocks were released";
  for (const auto& block : released) {
    // Every released block, whether from growth or from destruction, must be all zero bytes.
    EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](unsigned char b) { return b == 0; }));
  }
}

TEST(EditFilterTest, RejectedTextIsCorrectedAndTheBalloonShowsAtTheBottomLeft) {
  HeadlessHost host;
  // std::map nodes never move, so each timer's address stays valid while timers for later edits
  // are added.
  std::map<std::wstring, FakeTimer> timers;  // outlive the edits' balloons
  RecordingDialog d(host);
  d.Load(DialogRecord({EditRecord(L"plain", 5, 0, 10), EditRecord(L"pw", 6, CEditTS::kFlagPassword, 40),
                       EditRecord(L"bare", 7, 0, 70, false)}),
         WithPlacement::kNo);
  d.SetVisible(true);
  // Letters only: the filter removes everything else.
  int calls = 0;
  // Moves accepted characters to the front of the buffer in place and terminates it there,
  // stopping at size or at the first zero; returns false when anything was dropped, so "a1b"
  // becomes "ab" with false.
  const InputFilter letters = [&calls](wchar_t* buffer, std::size_t size) {
    ++calls;
    wchar_t* out = buffer;
    bool ok = true;
    for (std::size_t i = 0; i < size && buffer[i] != 0; ++i) {
      if (std::iswalpha(static_cast<wint_t>(buffer[i])) != 0) {
        *out++ = buffer[i];
      } else {
        ok = false;
      }
    }
    *out = 0;
    return ok;
  };
  struct Case {
    const wchar_t* name;
    bool balloon;
  };
  // "bare" has no tip record: it filters in the same way but never gets a balloon.
  for (const Case c : {Case{L"plain", true}, Case{L"pw", true}, Case{L"bare", false}}) {
    SCOPED_TRACE(Narrow(c.name));
    CEditTS* edit = EditIn(d, c.name);
    FakeTimer& timer = timers[c.name];
    edit->SetBalloonTimer(&timer);
    edit->SetFilter(letters);
    platform::HeadlessTextEdit& native = Native(*edit);
    // Type "ab", step back between the two letters and type a digit: the filter strips it and the
    // text stays "ab".
    native.Type(L"ab");
    native.Key(platform::KeyEvent{platform::kKeyLeft, 0, {}, false});
    native.Type(L"1");
    EXPECT_EQ(edit->GetValue(), L"ab") << "the digit is gone";
    EXPECT_EQ(native.Caret(), 1) << "the caret stays where the character was refused";
    native.Type(L"c");
    // "c" goes in at caret 1, giving "acb".
    EXPECT_EQ(edit->GetValue(), L"acb");
    if (edit->IsPassword()) {
      EXPECT_EQ(native.Text(), Bullets(3));
    }
    if (!c.balloon) {
      EXPECT_EQ(edit->Balloon(), nullptr) << "no tip record, no balloon";
      continue;
    }
    // A refused "!" shows the balloon with the host's strings and starts a 5000 ms timer.
    native.Type(L"!");
    CToolTipTS* balloon = edit->Balloon();
    ASSERT_NE(balloon, nullptr);
    EXPECT_TRUE(balloon->IsShown());
    EXPECT_EQ(balloon->Title(), L"Unacceptable character");
    EXPECT_EQ(balloon->Text(), L"You can only type letters here.");
    EXPECT_TRUE(timer.running);
    EXPECT_EQ(timer.last_ms, 5000u);
    const platform::Rect g = edit->GetWindow()->Geometry();
    // The balloon sits at the edit's bottom-left corner: the local point (0, height) mapped to
    // global coordinates.
    EXPECT_EQ(balloon->ShownAt(), edit->GetWindow()->MapToGlobal(platform::Point{0, g.Height()}));
    EXPECT_EQ(balloon->Window()->Geometry().left, balloon->ShownAt().x);
    EXPECT_TRUE(balloon->Window()->IsVisible());
    // Timer 1 hides it; an accepted change hides it too.
    balloon->OnTimer();
    EXPECT_FALSE(balloon->IsShown());
    EXPECT_FALSE(balloon->Window()->IsVisible());
    // Another refused character shows the balloon again; the accepted "d" then hides it and stops
    // its timer.
    native.Type(L"?");
    EXPECT_TRUE(balloon->IsShown());
    native.Type(L"d");
    EXPECT_FALSE(balloon->IsShown());
    EXPECT_FALSE(timer.running);
  }
  // Proves the edits used the filter rather than refusing characters on their own.
  EXPECT_GT(calls, 0);
}

TEST(EditNotifyTest, EmptyTransitionsFocusAndChanges) {
  HeadlessHost host;
  RecordingDialog d(host);
  // Only "e" has the notify-empty flag; "quiet" shows that edits without it stay silent.
  d.Load(DialogRecord({EditRecord(L"e", 5, CEditTS::kFlagNotifyEmpty, 10),
                       EditRecord(L"quiet", 6, 0, 40)}),
         WithPlacement::kNo);
  d.SetVisible(true);
  CEditTS* edit = EditIn(d, L"e");
  platform::HeadlessTextEdit& native = Native(*edit);
  // Trimmed text goes empty, empty, "x" (1), "xy", "x", empty (0); then SetValue gives "z" (1) and
  // empty (0). So lparam is 1 when the trimmed text becomes non-empty and 0 when it becomes empty.
  native.Type(L" ");
  native.Type(L"x");
  native.Type(L"y");
  native.Key(platform::KeyEvent{platform::kKeyBack, 0, {}, false});
  native.Key(platform::KeyEvent{platform::kKeyBack, 0, {}, false});
  edit->SetValue(L"  z ", 0);
  edit->SetValue(L"", 0);
  std::vector<std::intptr_t> transitions;
  for (const Received& r : d.Take(kMsgEditEmptyChange)) {
    EXPECT_EQ(r.wparam, 5u);
    transitions.push_back(r.lparam);
  }
  EXPECT_EQ(transitions, (std::vector<std::intptr_t>{1, 0, 1, 0})) << "sent only when the trimmed text turns";
  EditIn(d, L"quiet")->SetValue(L"x", 0);
  EXPECT_TRUE(d.Take(kMsgEditEmptyChange).empty()) << "only with flag 0x800";

  // Change notifications are posted, so they can be taken only after the loop has run.
  Pump(host.loop, 2);
  const std::vector<Received> changes = d.Take(kMsgEditChange);
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.front().wparam, 5u);
  // A change carries the edit's id in wparam and its handle in lparam.
  EXPECT_EQ(changes.front().lparam, static_cast<std::intptr_t>(edit->Handle()));

  // Focus: 1555 posted with the edit's handle.
  edit->GetWindow()->SetFocus();
  // Moving focus to "quiet" gives "e" a loss and "quiet" a gain, after e's own gain.
  EditIn(d, L"quiet")->GetWindow()->SetFocus();
  Pump(host.loop, 2);
  std::vector<std::pair<std::uintptr_t, std::intptr_t>> focus;
  for (const Received& r : d.Take(kMsgEditFocus)) focus.emplace_back(r.wparam, r.lparam);
  const auto h5 = static_cast<std::intptr_t>(edit->Handle());
  const auto h6 = static_cast<std::intptr_t>(EditIn(d, L"quiet")->Handle());
  // wparam is 1 for a gain and 0 for a loss; "quiet" reports focus even without the notify-empty
  // flag.
  EXPECT_EQ(focus, (std::vector<std::pair<std::uintptr_t, std::intptr_t>>{{1, h5}, {0, h5}, {1, h6}}));
}

TEST(EditStyleTest, MultiLineCannotBeSetAfterCreationButPasswordCan) {
  HeadlessHost host;
  RecordingDialog d(host);
  d.Load(DialogRecord({EditRecord(L"e", 5, 0, 10)}), WithPlacement::kNo);
  CEditTS* edit = EditIn(d, L"e");
  edit->SetValue(L"typed", 0);
  // Reloading either multi-line flag onto a created edit warns exactly once and leaves it
  // single-line.
  for (const std::int32_t flag : {CEditTS::kFlagMultiLine, CEditTS::kFlagMultiLineNoWrap}) {
    host.warnings.clear();
    edit->Reload(EditRecord(L"e", 5, flag, 10));
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_EQ(host.warnings[0], L"Warning...|After the control has been created, style MULTILINE cannot be set!");
    EXPECT_EQ(edit->NativeEdit()->Mode(), platform::TextEditMode::kSingleLine);
  }
  host.warnings.clear();
  // Unlike multi-line, the password flag takes effect after creation: the five shown characters
  // move into the store and appear as five bullets.
  edit->Reload(EditRecord(L"e", 5, CEditTS::kFlagPassword, 10));
  EXPECT_TRUE(host.warnings.empty());
  EXPECT_TRUE(edit->IsPassword());
  EXPECT_TRUE(edit->NativeEdit()->IsPassword());
  EXPECT_EQ(edit->NativeEdit()->Text(), Bullets(5)) << "what it showed became the password";
  EXPECT_EQ(edit->GetValue(), L"typed");

  // At creation the flags give the kind, the limits and the font.
  RecordingDialog d2(host);
  skin::__packet limited = EditRecord(L"digits", 8, CEditTS::kFlagDigits | CEditTS::kFlagReadOnly, 40);
  // Field 17 is the length limit, seen below as max_length 12.
  limited.SetNumber(17, 12);
  d2.Load(DialogRecord({EditRecord(L"wrap", 6, CEditTS::kFlagMultiLine, 10),
                        EditRecord(L"nowrap", 7, CEditTS::kFlagMultiLineNoWrap, 70), limited}),
          WithPlacement::kNo);
  EXPECT_EQ(EditIn(d2, L"wrap")->NativeEdit()->Mode(), platform::TextEditMode::kMultiLineWrap);
  EXPECT_EQ(EditIn(d2, L"nowrap")->NativeEdit()->Mode(), platform::TextEditMode::kMultiLineNoWrap);
  platform::HeadlessTextEdit& digits = Native(*EditIn(d2, L"digits"));
  EXPECT_TRUE(digits.Options().digits_only);
  EXPECT_TRUE(digits.Options().read_only);
  EXPECT_EQ(digits.Options().max_length, 12);
  // Edits without a font record use Tahoma 8 with style 0; the family is compared as the text
  // service resolves it.
  const platform::IFont& tahoma = host.text.GetFont(L"Tahoma", 8, 0);
  EXPECT_EQ(digits.FontFamily(), host.text.ResolvedFamily(tahoma));
  EXPECT_EQ(digits.FontPixelSize(), tahoma.PixelSize());
}

skin::__packet StateEntry(const std::wstring& child, bool visible) {
  // One child's entry for a state: the child's name, and a state whose field 4 holds kFlagVisible
  // only when that child is shown.
  skin::__packet state(skin::kListType);
  state.SetNumber(4, visible ? kFlagVisible : 0);
  state.SetNumber(19, kFlagVisible);
  state.SetNumber(16, 1);
  skin::__packet entry(skin::kListType);
  entry.SetText(1, child);
  entry.SetRecord(2, state);
  return entry;
}

// One state set per name, where set i shows picture i + 1 and hides the other three. The pictures
// follow the position, not the name, so three names never show picture 4.
skin::__packet FrameStates(const std::vector<std::wstring>& names) {
  std::vector<skin::__packet> states;
  for (std::size_t i = 0; i < names.size(); ++i) {
    skin::__packet set(skin::kListType);
    set.SetText(1, names[i]);
    std::vector<skin::__packet> entries;
    for (std::size_t p = 1; p <= 4; ++p) entries.push_back(StateEntry(std::to_wstring(p), p == i + 1));
    set.SetRecord(16, List(entries));
    states.push_back(set);
  }
  return List(states);
}

// `skin`: the state pictures are the skin's edit frame pictures, the edit
// inside them as the stored layouts place it.
skin::__packet FrameRecord(const std::vector<std::wstring>& state_names, bool skin = false,
                           const std::wstring& name = L"frame", int y = 100) {
  skin::__packet f = Element(skin::kEditBackType, name, 0x3, {10, y, 180, 26}, kFlagVisible);
  f.SetNumber(7, 40);
  std::vector<skin::__packet> children;
  const wchar_t* const pictures[] = {L"normal", L"active", L"disabled", L"error"};
  // Pictures are named "1" to "4"; with skin set they load the skin's normal, active, disabled and
  // error images.
  for (int p = 1; p <= 4; ++p) {
    skin::__packet picture = Element(skin::kPictureType, std::to_wstring(p), 0x30, {0, 0, 0, 0}, 0);
    if (skin) {
      picture.SetText(16, std::wstring(L"skin:main\\edit_") + pictures[p - 1] + L".png");
      picture.SetNumber(20, 0x00040004);
    }
    children.push_back(picture);
  }
  // Without skin the inner edit is an ordinary edit with a tip at y 3; with skin it takes the
  // other align and rect and has no tip record, so it has no balloon.
  skin::__packet inner = EditRecord(L"inner", 41, 0, 3);
  if (skin) {
    inner = Element(skin::kEditType, L"inner", 0x30, {6, 4, 6, 4}, kFlagVisible);
    inner.SetNumber(7, 41);
  }
  children.push_back(inner);
  f.SetRecord(16, List(children));
  f.SetRecord(17, FrameStates(state_names));
  // Field 27 is the font, Tahoma 9 with style 0x100, which the frame test checks on the inner
  // edit.
  skin::__packet font(skin::kListType);
  font.SetText(1, L"Tahoma");
  font.SetNumber(2, 9);
  font.SetNumber(3, 0x100);
  f.SetRecord(27, font);
  std::vector<skin::__packet> colours;
  // Text and background colours per state, in the order normal, active, disabled, error; the tests
  // tell states apart by the text colour.
  const std::uint32_t text[] = {0x111111, 0x222222, 0x333333, 0x0000CC};
  const std::uint32_t back[] = {0xFFFFFF, 0xFFF0E0, 0xE0E0E0, 0xE0E0FF};
  for (int i = 0; i < 4; ++i) {
    skin::__packet c(skin::kListType);
    c.SetNumber(1, static_cast<std::int32_t>(text[i]));
    c.SetNumber(2, static_cast<std::int32_t>(back[i]));
    colours.push_back(c);
  }
  f.SetRecord(28, List(colours));
  // Field 29 names the hint's string key, which the host maps to "Your nickname".
  f.SetText(29, L"hint_key");
  return f;
}

TEST(EditFrameTest, StatesByPrecedenceColoursAndTheErrorMark) {
  HeadlessHost host;
  RecordingDialog d(host);
  d.Load(DialogRecord({FrameRecord({L"normal", L"active", L"disable", L"error"}), EditRecord(L"other", 9, 0, 10)}),
         WithPlacement::kNo);
  d.SetVisible(true);
  auto* frame = dynamic_cast<CEditBackTS*>(d.FindChild(L"frame"));
  ASSERT_NE(frame, nullptr) << "type 29 comes from the default factory";
  CEditTS* inner = frame->Edit();
  ASSERT_NE(inner, nullptr);
  platform::HeadlessTextEdit& native = Native(*inner);
  EXPECT_EQ(native.FontPixelSize(), host.text.GetFont(L"Tahoma", 9, 0x100).PixelSize()) << "field 27";
  EXPECT_EQ(native.FontStyle(), 0x100);

  // State name and text colour as one string; for 0x111111 it gives "normal/1118481".
  const auto look = [&] {
    return Narrow(frame->GetStateName()) + "/" + std::to_string(native.TextColour());
  };
  // Digits of the state pictures now visible, for example "2" when only picture 2 is shown.
  const auto visible_picture = [&] {
    std::string shown;
    for (int p = 1; p <= 4; ++p) {
      if (frame->FindChild(std::to_wstring(p))->IsVisible()) shown += std::to_string(p);
    }
    return shown;
  };
  EXPECT_EQ(look(), "normal/" + std::to_string(0x111111));
  EXPECT_EQ(visible_picture(), "1");

  // The frame learns of the focus only from the inner edit's posted focus message, so the loop
  // must run.
  inner->GetWindow()->SetFocus();
  Pump(host.loop, 2);
  EXPECT_EQ(look(), "active/" + std::to_string(0x222222)) << "the inner edit's 1555 recomputes the state";
  EXPECT_EQ(visible_picture(), "2");

  // The checks below give the precedence: error over disable and active, disable over active,
  // active over normal.
  frame->SetError(true);
  EXPECT_EQ(look(), "error/" + std::to_string(0x0000CC)) << "error over active";
  EXPECT_EQ(visible_picture(), "4");
  frame->Enable(false);
  EXPECT_EQ(look(), "error/" + std::to_string(0x0000CC)) << "error over disable";
  frame->SetError(false);
  EXPECT_EQ(look(), "disable/" + std::to_string(0x333333));
  EXPECT_EQ(visible_picture(), "3");
  // Back to active, since the inner edit still has the focus.
  frame->Enable(true);
  EXPECT_EQ(look(), "active/" + std::to_string(0x222222));

  // The error mark stays until the text changes.
  frame->SetError(true);
  // With the focus gone the state would drop to normal, but the error mark holds.
  EditIn(d, L"other")->GetWindow()->SetFocus();
  Pump(host.loop, 2);
  EXPECT_EQ(Narrow(frame->GetStateName()), "error");
  // A text change clears the mark; the inner edit no longer has the focus, so the state becomes
  // normal.
  native.Type(L"a");
  Pump(host.loop, 2);
  EXPECT_FALSE(frame->HasError());
  EXPECT_EQ(Narrow(frame->GetStateName()), "normal");

  // The frame passes the field's messages on to its dialog.
  Pump(host.loop, 2);
  d.messages.clear();
  inner->GetWindow()->SetFocus();
  native.Type(L"b");
  Pump(host.loop, 2);
  const std::vector<Received> focus = d.Take(kMsgEditFocus);
  ASSERT_EQ(focus.size(), 2u) << "the other edit's loss, the inner one's gain";
  EXPECT_EQ(focus.back().wparam, 1u);
  EXPECT_EQ(focus.back().lparam, static_cast<std::intptr_t>(inner->Handle()));
  EXPECT_FALSE(d.Take(kMsgEditChange).empty());
}

TEST(EditFrameTest, MissingStateKeepsTheLookAndHintShowsWhileEmptyAndUnfocused) {
  HeadlessHost host;
  RecordingDialog d(host);
  // No "active" set in this frame.
  d.Load(DialogRecord({FrameRecord({L"normal", L"disable", L"error"}), EditRecord(L"other", 9, 0, 10)}),
         WithPlacement::kNo);
  d.SetVisible(true);
  auto* frame = dynamic_cast<CEditBackTS*>(d.FindChild(L"frame"));
  CEditTS* inner = frame->Edit();
  inner->GetWindow()->SetFocus();
  Pump(host.loop, 2);
  // The computed state is still active, even though no set exists for it.
  EXPECT_EQ(frame->CurrentState(), CFieldFrameTS::kActive);
  EXPECT_EQ(Narrow(frame->GetStateName()), "normal") << "no \"active\" state: the previous look stays";
  EXPECT_EQ(Native(*inner).TextColour(), 0x222222u) << "the colours follow the state";

  // The hint is drawn by the edit's window in the state's text colour.
  const platform::Rect g = inner->GetWindow()->Geometry();
  const auto ink = [&] {
    const platform::Surface* s = inner->OnPaint(platform::Rect{0, 0, g.Width(), g.Height()});
    // The background is taken from the top-right pixel, so the box covers everything that differs
    // from it.
    return testing::InkBox(*s, platform::Rect{0, 0, g.Width(), g.Height()}, s->Pixel(g.Width() - 1, 0));
  };
  EXPECT_TRUE(ink().IsEmpty()) << "focused: no hint";
  EditIn(d, L"other")->GetWindow()->SetFocus();
  Pump(host.loop, 2);
  const platform::Rect hint = ink();
  EXPECT_FALSE(hint.IsEmpty());
  // The hint starts 5 to 7 pixels in from the left edge.
  EXPECT_GE(hint.left, 5);
  EXPECT_LE(hint.left, 7);
  inner->SetValue(L"x", 0);
  EXPECT_TRUE(ink().IsEmpty()) << "not empty: no hint";
}

TEST(Edit2Test, HintIsGreyItalicWhileEmpty) {
  HeadlessHost host;
  RecordingDialog d(host);
  d.Load(DialogRecord({EditRecord(L"edit_sd", 5, 0, 10)}), WithPlacement::kNo);
  auto* edit = dynamic_cast<CEdit2TS*>(d.FindChild(L"edit_sd"));
  ASSERT_NE(edit, nullptr) << "the name makes the hint edit";
  edit->SetHint(L"hint_key");
  EXPECT_EQ(edit->HintText(), L"Your nickname");
  const platform::Rect g = edit->GetWindow()->Geometry();
  // Inside the outline an edit on its own draws.
  const platform::Rect inside{1, 1, g.Width() - 1, g.Height() - 1};
  const platform::Surface* s = edit->OnPaint(platform::Rect{0, 0, g.Width(), g.Height()});
  // Measured against opaque white, inside the one-pixel outline.
  const platform::Rect ink = testing::InkBox(*s, inside, 0xFFFFFFFF);
  ASSERT_FALSE(ink.IsEmpty());
  EXPECT_GE(ink.left, 5);
  EXPECT_NEAR((ink.top + ink.bottom) / 2.0, g.Height() / 2.0, 3.0) << "centred vertically";
  // Grey: no ink darker than the hint colour.
  for (int y = ink.top; y < ink.bottom; ++y) {
    for (int x = ink.left; x < ink.right; ++x) {
      // Tests the low byte (blue in 0xAARRGGBB) of every ink pixel.
      EXPECT_GE(s->Pixel(x, y) & 0xFF, 0x80u);
    }
  }
  edit->SetValue(L"a", 0);
  s = edit->OnPaint(platform::Rect{0, 0, g.Width(), g.Height()});
  // Any value hides the hint, and OnPaint then adds no other ink inside the outline.
  EXPECT_TRUE(testing::InkBox(*s, inside, 0xFFFFFFFF).IsEmpty());
}

TEST(EditDialogTest, TabMovesThroughEdits) {
  HeadlessHost host;
  RecordingDialog d(host);
  d.Load(DialogRecord({EditRecord(L"a", 1, 0, 10), EditRecord(L"b", 2, CEditTS::kFlagPassword, 40),
                       FrameRecord({L"normal", L"active", L"disable", L"error"})}),
         WithPlacement::kNo);
  d.SetVisible(true);
  // Name of the tab stop whose window has the focus, or empty when none has it.
  const auto focused = [&]() -> std::string {
    for (CObjectTS* c : d.TabStops()) {
      if (c->GetWindow()->HasFocus()) return Narrow(c->GetName());
    }
    return "";
  };
  std::vector<std::string> order;
  // Four Tabs from no focus give a, b, the frame's inner edit, then a again: the frame offers its
  // inner edit as the stop.
  for (int i = 0; i < 4; ++i) {
    d.OnKeyPress(platform::KeyEvent{platform::kKeyTab, 0, {}, false});
    order.push_back(focused());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "inner", "a"}));
  // Shift+Tab from a wraps backwards to the inner edit.
  d.OnKeyPress(platform::KeyEvent{platform::kKeyTab, platform::kModShift, {}, false});
  EXPECT_EQ(focused(), "inner");
  EXPECT_TRUE(Native(*EditIn(d, L"a")).Key(platform::KeyEvent{platform::kKeyTab, 0, {}, false}) == false)
      << "Tab is the dialog's";
}

// Real Qt windows: the native edit under the toolkit's window.
class QtHost final : public testing::QtLoopHost {
 public:
  QtHost() {
    // Different wording from HeadlessHost; the Qt tests check only that the balloon is shown.
    strings[L"tt_unacceptable_character"] = L"Unacceptable Character";
    strings[L"tt_tooltip_for_edit"] = L"You can only type letters, digits and punctuation here.";
  }
};

// The skin's edit frame pictures, read from the source tree.
void AddFramePictures(testing::TestHost& host) {
  // Names follow the skin paths FrameRecord gives its pictures; "main/edit_active" is the picture
  // for "skin:main\\edit_active.png".
  for (const char* state : {"normal", "active", "disabled", "error"}) {
    testing::AddSkinPicture(host, std::string("main/edit_") + state);
  }
}

TEST(EditFrameOnQtTest, EachStateLooksDifferentWithTheSkinsPictures) {
  QtHost host;
  AddFramePictures(host);
  RecordingDialog d(host);
  d.Load(DialogRecord({FrameRecord({L"normal", L"active", L"disable", L"error"}, true, L"frame", 10)}),
         WithPlacement::kNo);
  d.SetVisible(true);
  auto* frame = dynamic_cast<CEditBackTS*>(d.FindChild(L"frame"));
  ASSERT_NE(frame, nullptr);
  frame->Edit()->SetValue(L"text", 0);
  const platform::Rect r = frame->GetWindowRect();
  // Four crops of the frame stacked with 10-pixel margins and gaps, saved as one screenshot at the
  // end.
  platform::Surface sheet(r.Width() + 20, 4 * (r.Height() + 10) + 10);
  sheet.FillRect(platform::Rect{0, 0, sheet.width(), sheet.height()}, 0xFFFFFFFFu);
  std::vector<std::vector<std::uint32_t>> looks;
  // Composes the window tree, copies the frame's rect onto the next row of the sheet and requires
  // it to differ from every earlier state.
  const auto shoot = [&](CFieldFrameTS::State expected) {
    ASSERT_EQ(frame->CurrentState(), expected);
    // Lets Qt finish pending events before the tree is composed.
    platform::qt::ProcessPendingEvents();
    platform::Surface shown;
    ComposeWindowTree(d, shown);
    std::vector<std::uint32_t> pixels;
    // Row n starts at 10 + n * (height + 10).
    const int top = 10 + static_cast<int>(looks.size()) * (r.Height() + 10);
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        pixels.push_back(shown.Pixel(x, y));
        sheet.SetPixel(10 + x - r.left, top + y - r.top, shown.Pixel(x, y));
      }
    }
    for (const auto& earlier : looks) EXPECT_NE(earlier, pixels) << "state " << expected << " looks like another";
    looks.push_back(pixels);
  };
  shoot(CFieldFrameTS::kNormal);
  // The dialog window is activated and waited for before the edit is focused.
  d.GetWindow()->Activate();
  ASSERT_TRUE(WaitFor([&] { return d.GetWindow()->IsActive(); }));
  frame->Edit()->GetWindow()->SetFocus();
  // The loop is pumped inside the wait, since the frame's state changes only through a posted
  // message.
  ASSERT_TRUE(WaitFor([&] {
    Pump(host.loop, 2);
    return frame->CurrentState() == CFieldFrameTS::kActive;
  }));
  shoot(CFieldFrameTS::kActive);
  // Disabled while still focused; the error is set after re-enabling, so it is shown over active.
  frame->Enable(false);
  shoot(CFieldFrameTS::kDisabled);
  frame->Enable(true);
  frame->SetError(true);
  shoot(CFieldFrameTS::kError);
  testing::SaveScreenshot(sheet, platform::Rect{0, 0, sheet.width(), sheet.height()}, "text_entry_frame_states");
}

skin::__packet NotesRecord() {
  // A multi-line edit limited to 12 units.
  skin::__packet notes = EditRecord(L"notes", 3, CEditTS::kFlagMultiLine, 70);
  notes.SetNumber(17, 12);
  return notes;
}

TEST(EditOnQtTest, TypingIntoTheNativeEditRunsTheMergeAndTheFilter) {
  QtHost host;
  testing::AddSkinPicture(host, "base/warning_32");  // the balloon's title icon
  RecordingDialog d(host);
  d.Load(DialogRecord({EditRecord(L"name", 1, CEditTS::kFlagNotifyEmpty | CEditTS::kFlagAutoComplete, 10),
                       EditRecord(L"pw", 2, CEditTS::kFlagPassword, 40),
                       NotesRecord(),
                       EditRecord(L"digits", 4, CEditTS::kFlagDigits, 130)}),
         WithPlacement::kNo);
  d.SetVisible(true);
  d.GetWindow()->Activate();
  ASSERT_TRUE(WaitFor([&] { return d.GetWindow()->IsActive(); }));
  CEditTS* name = EditIn(d, L"name");
  CEditTS* pw = EditIn(d, L"pw");
  CEditTS* notes = EditIn(d, L"notes");
  // Drops every '#' and refuses the text when there was one; it reads up to the terminating zero
  // and does not use the size.
  name->SetFilter([](wchar_t* buffer, std::size_t) {
    wchar_t* out = buffer;
    bool ok = true;
    for (wchar_t* p = buffer; *p != 0; ++p) {
      if (*p == L'#') {
        ok = false;
      } else {
        *out++ = *p;
      }
    }
    *out = 0;
    return ok;
  });

  // The toolkit focuses the edit's window; the window hands it on.
  name->GetWindow()->SetFocus();
  // Focus is asked of the toolkit's window; the wait covers Qt handing it on to the native line
  // edit.
  ASSERT_TRUE(WaitFor([&] { return name->GetWindow()->HasFocus(); }));
  auto* line = dynamic_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(line, nullptr) << "the focus went on to the native line edit";
  // The filter removes "#", leaving "ab", and the refusal shows the balloon.
  ASSERT_TRUE(platform::qt::TypeToFocus(L"ab#"));
  ASSERT_TRUE(name->Balloon()->IsShown());
  // Grab renders the balloon window for the screenshot.
  const platform::Surface balloon = name->Balloon()->Window()->Grab();
  testing::SaveScreenshot(balloon, platform::Rect{0, 0, balloon.width(), balloon.height()}, "text_entry_balloon");
  ASSERT_TRUE(platform::qt::TypeToFocus(L"c"));
  EXPECT_EQ(name->GetValue(), L"abc");
  EXPECT_EQ(line->text().toStdWString(), L"abc");
  EXPECT_FALSE(name->Balloon()->IsShown()) << "an accepted change hides it";
  name->SetCompletions({L"abcdef", L"abcxyz", L"other"});
  ASSERT_NE(line->completer(), nullptr) << "flag 0x1000 hands the edit's list to the desktop's completion";
  // The prefix "abc" matches "abcdef" and "abcxyz" but not "other": two completions.
  line->completer()->setCompletionPrefix(line->text());
  EXPECT_EQ(line->completer()->completionCount(), 2);
  // Return in a single-line edit is the dialog's: the default button.
  ASSERT_TRUE(platform::qt::SendKeyToFocus(platform::kKeyReturn));
  Pump(host.loop, 2);
  EXPECT_EQ(d.commands, (std::vector<std::int32_t>{kCommandOk}));

  // Tab from inside the native edit reaches the dialog.
  ASSERT_TRUE(platform::qt::SendKeyToFocus(platform::kKeyTab));
  ASSERT_TRUE(WaitFor([&] { return pw->GetWindow()->HasFocus(); }));
  EXPECT_FALSE(name->Balloon()->IsShown()) << "losing the focus hides the balloon";
  auto* pw_line = dynamic_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(pw_line, nullptr);
  EXPECT_EQ(pw_line->echoMode(), QLineEdit::Password);
  ASSERT_TRUE(platform::qt::TypeToFocus(L"s3cret"));
  // setSelection takes a start and a length: from "s3cret", "X" replaces "3c" to give "sXret"; End
  // and Backspace then leave "sXre".
  pw_line->setSelection(1, 2);  // "3c"
  ASSERT_TRUE(platform::qt::TypeToFocus(L"X"));
  platform::qt::SendKeyToFocus(platform::kKeyEnd);
  platform::qt::SendKeyToFocus(platform::kKeyBack);
  EXPECT_EQ(pw_line->text().toStdWString(), Bullets(4)) << "the native edit holds bullets only";
  EXPECT_EQ(pw->GetValue(), L"sXre");

  ASSERT_TRUE(platform::qt::SendKeyToFocus(platform::kKeyTab));
  ASSERT_TRUE(WaitFor([&] { return notes->GetWindow()->HasFocus(); }));
  ASSERT_NE(dynamic_cast<QPlainTextEdit*>(QApplication::focusWidget()), nullptr);
  // In a multi-line edit Return adds a newline instead of reaching the dialog.
  platform::qt::TypeToFocus(L"one");
  platform::qt::SendKeyToFocus(platform::kKeyReturn);
  platform::qt::TypeToFocus(L"two");
  EXPECT_EQ(notes->GetValue(), L"one\ntwo") << "Return breaks the line in a multi-line edit";
  auto* plain = dynamic_cast<QPlainTextEdit*>(QApplication::focusWidget());
  // The paste goes in after "one\ntwo", which is 7 units; the limit of 12 leaves 5, exactly "
  // past".
  plain->insertPlainText(QStringLiteral(" pasted past the end"));
  EXPECT_EQ(notes->GetValue(), L"one\ntwo past") << "a paste stops at the limit of 12";
  Pump(host.loop, 2);
  EXPECT_EQ(d.commands, (std::vector<std::int32_t>{kCommandOk})) << "and does not reach the dialog";
  CEditTS* digits = EditIn(d, L"digits");
  digits->GetWindow()->SetFocus();
  ASSERT_TRUE(WaitFor([&] { return digits->GetWindow()->HasFocus(); }));
  // The letter and the '-' are refused, leaving "42".
  platform::qt::TypeToFocus(L"4a-2");
  EXPECT_EQ(digits->GetValue(), L"42") << "digits only refuses typed letters";

  // Pumped so every posted focus message has arrived; only gains (wparam 1) are compared, in focus
  // order.
  Pump(host.loop, 2);
  std::vector<std::intptr_t> gained;
  for (const Received& r : d.Take(kMsgEditFocus)) {
    if (r.wparam == 1) gained.push_back(r.lparam);
  }
  EXPECT_EQ(gained, (std::vector<std::intptr_t>{static_cast<std::intptr_t>(name->Handle()),
                                                 static_cast<std::intptr_t>(pw->Handle()),
                                                 static_cast<std::intptr_t>(notes->Handle()),
                                                 static_cast<std::intptr_t>(digits->Handle())}));
  // Only "name" has the notify-empty flag, and its text went from empty to non-empty once.
  EXPECT_EQ(d.Take(kMsgEditEmptyChange).size(), 1u);
  // Saves the top 320 by 120 pixels of the dialog.
  testing::SaveScreenshot(d.GetWindow()->Grab(), platform::Rect{0, 0, 320, 120}, "text_entry_qt");
}

// A password flag loaded into an existing edit masks with "*"; the edit
// still holds bullets and the store the text.
TEST(EditOnQtTest, LatePasswordFlagMasksWithStars) {
  QtHost host;
  RecordingDialog d(host);
  d.Load(DialogRecord({EditRecord(L"late", 1, 0, 10), EditRecord(L"early", 2, CEditTS::kFlagPassword, 40)}),
         WithPlacement::kNo);
  // The native QLineEdit is the focus proxy of the toolkit window's widget; nullptr when either
  // cast fails.
  const auto line_of = [](CEditTS* edit) {
    auto* window = dynamic_cast<platform::qt::QtWindow*>(edit->GetWindow());
    return window != nullptr ? dynamic_cast<QLineEdit*>(window->widget()->focusProxy()) : nullptr;
  };
  CEditTS* late = EditIn(d, L"late");
  CEditTS* early = EditIn(d, L"early");
  QLineEdit* late_line = line_of(late);
  QLineEdit* early_line = line_of(early);
  ASSERT_NE(late_line, nullptr);
  ASSERT_NE(early_line, nullptr);
  late->SetValue(L"typed", 0);
  early->SetValue(L"typed", 0);
  // Only "late" gets the password flag by reload; "early" has had it since creation.
  late->Reload(EditRecord(L"late", 1, CEditTS::kFlagPassword, 10));

  // After the late switch Qt shows one '*' per unit, while the line edit's text is still five
  // bullets.
  EXPECT_EQ(late_line->displayText().toStdWString(), L"*****");
  EXPECT_EQ(late_line->text().toStdWString(), Bullets(5));
  EXPECT_EQ(late->GetValue(), L"typed");
  EXPECT_FALSE(early_line->displayText().contains(QLatin1Char('*'))) << "from the start it keeps the desktop's mask";
  EXPECT_EQ(early->GetValue(), L"typed");
}

}  // namespace
}  // namespace toolkit
