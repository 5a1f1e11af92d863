// Pictures, texts and window objects: the members a window is built of.
//

#include <gtest/gtest.h>

#include "platform/system_colours.h"
#include "platform/text.h"
#include "support/test_host.h"
#include "toolkit/flags.h"
#include "toolkit/picture.h"
#include "toolkit/text.h"

namespace toolkit {
namespace {

using platform::Rect;
using testing::Element;
using testing::List;
using testing::TextElement;

using TestRootPtr = std::unique_ptr<testing::TestRoot>;

// Registering at namespace scope runs during static initialisation, before any test; gtest takes
// ownership of the environment, and the pointer is kept only so the call has somewhere to go.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new testing::QtEnvironment);

// Opaque ARGB colours, compared directly against surface pixels; C, E and M make up the 3 x 3
// image registered below, with C at the corners, E on the edges and M in the middle.
constexpr std::uint32_t R = 0xFFFF0000u, G = 0xFF00FF00u, B = 0xFF0000FFu, W = 0xFFFFFFFFu;
constexpr std::uint32_t C = 0xFF101010u, E = 0xFF808080u, M = 0xFFF0F0F0u;

class WindowlessTest : public ::testing::Test {
 protected:
  WindowlessTest() {
    // Entries are keyed with an upper-case extension while the tests reference lower-case ".png"
    // names, so every picture test depends on the lookup matching across that case difference.
    host_.source->entries[L"base\\quad.PNG"] = testing::Png(2, 2, {R, G, B, W});
    host_.source->entries[L"base\\other.PNG"] = testing::Png(1, 1, {B});
    host_.source->entries[L"base\\nine.PNG"] = testing::Png(3, 3, {C, E, C, E, M, E, C, E, C});
    host_.strings[L"str_nick"] = L"Nickname";
  }

  // The children are wrapped in a dialog record under field 16, created, then laid out; the tests
  // read GetBackDC straight after, so they rely on Relayout having drawn the back buffer.
  TestRootPtr Build(int width, int height, const std::vector<skin::__packet>& children) {
    auto root = std::make_unique<testing::TestRoot>(host_, width, height);
    skin::__packet r(skin::kDialogType);
    r.SetRecord(16, List(children));
    root->CreateChildren(r);
    root->Relayout();
    return root;
  }

  // Field 16 carries the image reference, field 17 the colour group and field 20 the slice value;
  // the group and slices are written only when they differ from their defaults, so a plain
  // picture's record has neither.
  static skin::__packet Picture(const std::wstring& name, const std::wstring& image, skin::LayoutRect rect,
                                std::int32_t flags = kFlagVisible, std::int32_t slices = 0,
                                const std::wstring& group = L"") {
    skin::__packet p = Element(skin::kPictureType, name, 0x3, rect, flags);
    p.SetText(16, image);
    if (!group.empty()) p.SetText(17, group);
    if (slices != 0) p.SetNumber(20, slices);
    return p;
  }

  // The system button-face colour converted to ARGB; the tests expect it wherever nothing is
  // drawn, so it acts as the blank background.
  std::uint32_t Face() const {
    return platform::ColourRefToArgb(platform::GetSystemColour(platform::SystemColour::kButtonFace));
  }

  testing::TestHost host_;
};

TEST_F(WindowlessTest, PicturesTileScaleAndSlice) {
  // Rectangles here are x, y, width, height: the tiled picture covers columns 1 to 5 and rows 1 to
  // 3, the scaled one a 4 x 4 square at x 10, and the sliced one columns and rows 20 to 29.
  auto root = Build(40, 40, {Picture(L"tiled", L"skin:base\\quad.png", {1, 1, 5, 3}),
                             Picture(L"scaled", L"skin:base\\quad.png", {10, 0, 4, 4}, kFlagVisible | 0x100),
                             Picture(L"sliced", L"skin:base\\nine.png", {20, 20, 10, 10}, kFlagVisible, 1 | (1 << 16)),
                             Picture(L"hidden", L"skin:base\\other.png", {0, 30, 5, 5}, 0)});
  const platform::Surface& s = root->GetBackDC();
  // Tiled from the rectangle's corner, clipped to it.
  EXPECT_EQ(s.Pixel(1, 1), R);
  // Tiling restarts at the rectangle's corner, so a pixel's source is ((x - 1) % 2, (y - 1) % 2):
  // (2, 1) maps to (1, 0), which is G.
  EXPECT_EQ(s.Pixel(2, 1), G);
  EXPECT_EQ(s.Pixel(3, 1), R);
  // (5, 3) is the last pixel inside the rectangle and maps to (4 % 2, 2 % 2) = (0, 0), R; one step
  // past either edge gives the face colour.
  EXPECT_EQ(s.Pixel(5, 3), R);
  EXPECT_EQ(s.Pixel(2, 2), W);
  EXPECT_EQ(s.Pixel(6, 1), Face());
  EXPECT_EQ(s.Pixel(1, 4), Face());
  // Scaled: each source pixel becomes 2 x 2.
  EXPECT_EQ(s.Pixel(11, 1), R);
  // In the 4 x 4 area, local (2, 1) halves to source (1, 0), G, and local (3, 3) to (1, 1), W.
  EXPECT_EQ(s.Pixel(12, 1), G);
  EXPECT_EQ(s.Pixel(13, 3), W);
  // Nine slices: one-pixel corners and edges keep their size.
  EXPECT_EQ(s.Pixel(20, 20), C);
  // The slice value packs 1 into both the low and the high 16 bits; the opposite corners at 20 and
  // 29 each keep the one corner pixel.
  EXPECT_EQ(s.Pixel(29, 29), C);
  EXPECT_EQ(s.Pixel(25, 20), E);
  EXPECT_EQ(s.Pixel(20, 25), E);
  EXPECT_EQ(s.Pixel(25, 25), M);
  // The middle pixel is stretched over columns and rows 21 to 28, so (28, 28) just inside the far
  // corner is still M.
  EXPECT_EQ(s.Pixel(28, 28), M);
  // Hidden pictures are not drawn.
  EXPECT_EQ(s.Pixel(1, 31), Face());
}

TEST_F(WindowlessTest, PictureReferencesGroupsAndOwnSize) {
  host_.images->AddColourGroup(L"grp", 1.0f / 3.0f, 1.0f, 1.0f);  // a third of a turn: red becomes green
  auto root = Build(20, 20, {Picture(L"p", L"skin:base\\quad.png", {0, 0, -1, -1}, kFlagVisible, 0, L"grp"),
                             Picture(L"q", L"skin:base\\quad.png", {10, 0, 2, 2})});
  // FindChild returns the base type; the cast both reaches the picture API and checks that a
  // picture record built a CPictureTS.
  auto* p = dynamic_cast<CPictureTS*>(root->FindChild(L"p"));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetPosition(), (Position{0, 0, 2, 2})) << "-1 takes the image's own size";
  // The full reference is the image reference with "#" and the colour group appended.
  EXPECT_EQ(p->FullReference(), L"skin:base\\quad.png#grp");
  const std::uint32_t grouped = root->GetBackDC().Pixel(0, 0);
  EXPECT_EQ(grouped, G) << "the colour group recolours";
  // The second picture has no group, so the same image stays unrecoloured beside it.
  EXPECT_EQ(root->GetBackDC().Pixel(10, 0), R);

  p->SetColourGroup(L"");
  // The back buffer is only read after Relayout, so each change is followed by one before its
  // pixels are checked.
  root->Relayout();
  EXPECT_EQ(root->GetBackDC().Pixel(0, 0), R);

  p->SetReference(L"skin:base\\other.png");
  EXPECT_EQ(p->GetReference(), L"skin:base\\other.png");
  root->Relayout();
  EXPECT_EQ(root->GetBackDC().Pixel(0, 0), B);
  // Both (0, 0) and (1, 1) of the area the 2 x 2 image filled are expected blue once the 1 x 1
  // image replaces it.
  EXPECT_EQ(root->GetBackDC().Pixel(1, 1), B);
}

TEST_F(WindowlessTest, TextLoadingKeysAndFormats) {
  struct Case {
    const char* what;
    std::int32_t flags;
    std::wstring key;
    std::int32_t format;
    std::wstring label;
    unsigned expected_format;
  };
  using namespace platform;
  // Each case's expected format shows kTextNoPrefix always added; single-line is added by default,
  // while flag 0x100 clears it even when the record set it and adds word breaking.
  const Case cases[] = {
      {"key looked up, single line added", kFlagVisible, L"str_nick", kTextCentre, L"Nickname",
       kTextCentre | kTextSingleLine | kTextNoPrefix},
      {"missing key is empty", kFlagVisible, L"str_none", 0, L"", kTextSingleLine | kTextNoPrefix},
      {"flag 0x400 shows the key", kFlagVisible | 0x400, L"str_nick", 0, L"str_nick", kTextSingleLine | kTextNoPrefix},
      {"multi-line drops single line and breaks words", kFlagVisible | 0x100, L"str_nick",
       kTextSingleLine | kTextVCentre, L"Nickname", kTextVCentre | kTextWordBreak | kTextNoPrefix},
  };
  for (const Case& c : cases) {
    skin::TextRecord t;
    t.key = c.key;
    t.format = c.format;
    // Every case uses the same font size, so only the key, flags and format differ between rows.
    t.size = 9;
    // A fresh root per case keeps one row's label or format from leaking into the next.
    auto root = Build(100, 40, {TextElement(L"t", 0x3, {0, 0, 100, 20}, c.flags, t)});
    auto* text = dynamic_cast<CTextTS*>(root->FindChild(L"t"));
    ASSERT_NE(text, nullptr) << c.what;
    EXPECT_EQ(text->GetLabel(), c.label) << c.what;
    EXPECT_EQ(text->GetFormat(), c.expected_format) << c.what;
  }
}

TEST_F(WindowlessTest, TextSizesToItsContentAgainAfterSetLabel) {
  skin::TextRecord t;
  t.key = L"str_nick";
  t.size = 9;
  // The record asks for 200 wide, yet the width is expected to equal the measured label, so the
  // content wins over the record's width.
  auto root = Build(300, 40, {TextElement(L"t", 0x101, {4, 0, 200, 20}, kFlagVisible | 0x2, t)});
  auto* text = dynamic_cast<CTextTS*>(root->FindChild(L"t"));
  platform::ITextService& service = host_.text;
  // The same service and font the text draws with are used for measuring, so the widths compare
  // exactly rather than approximately.
  const platform::IFont& font = service.GetFont(L"", 9, 0);
  EXPECT_EQ(text->GetRect().Width(), service.Measure(font, L"Nickname").width);
  text->SetLabel(L"Nickname or e-mail address");
  EXPECT_EQ(text->GetLabel(), L"Nickname or e-mail address");
  // SetLabel alone only changes the label; the width is checked after Relayout, which measures the
  // new string.
  root->Relayout();
  EXPECT_EQ(text->GetRect().Width(), service.Measure(font, L"Nickname or e-mail address").width);
}

TEST_F(WindowlessTest, TextBackgroundsEmbossAndUnderline) {
  skin::TextRecord opaque;
  opaque.key = L"str_nick";
  // The values are colour refs in 0x00BBGGRR, so 0x00C0FFEE has red 0xEE, green 0xFF and blue
  // 0xC0, which is 0xFFEEFFC0 in ARGB.
  opaque.background = 0x00C0FFEE;  // 0x00BBGGRR
  opaque.color = 0x00000000;
  skin::TextRecord blended = opaque;
  blended.background = static_cast<std::int32_t>(0x80FF0000u);  // half red over what is there
  // With no key the blended element draws no text, so its pixel at (199, 39) is pure background
  // over the picture.
  blended.key = L"";
  skin::TextRecord embossed = opaque;
  embossed.background = 0x00A0A0A0;
  skin::TextRecord underlined = opaque;
  underlined.background = 0x00FFFFFF;
  underlined.color = 0x000000FF;  // red
  // The white picture scales the 2 x 2 image over the band at y 20 to 39, so its bottom-right
  // quarter, including (199, 39), is W.
  auto root = Build(200, 100, {Picture(L"white", L"skin:base\\quad.png", {0, 20, 200, 20}, kFlagVisible | 0x100),
                               TextElement(L"opaque", 0x3, {0, 0, 100, 20}, kFlagVisible, opaque),
                               TextElement(L"see_through", 0x3, {100, 0, 100, 20}, kFlagVisible | 0x2, opaque),
                               TextElement(L"blended", 0x3, {150, 20, 50, 20}, kFlagVisible, blended),
                               TextElement(L"embossed", 0x3, {0, 40, 100, 20}, kFlagVisible | kFlagDisabled, embossed),
                               TextElement(L"underlined", 0x3, {0, 60, 100, 20}, kFlagVisible | 0x200, underlined)});
  const platform::Surface& s = root->GetBackDC();
  // Pixels are ORed with 0xFF000000 so the check ignores whatever alpha the drawing left.
  EXPECT_EQ(s.Pixel(99, 19) | 0xFF000000u, 0xFFEEFFC0u) << "opaque background in 0x00BBGGRR";
  EXPECT_EQ(s.Pixel(199, 19), Face()) << "a transparent text leaves what is under it";
  // The picture is white at the bottom right; half red over it.
  const std::uint32_t mix = s.Pixel(199, 39);
  // Half red over white keeps red at 0xFF and lands green near 0x7F; the tolerance of 2 covers
  // rounding in the blend.
  EXPECT_NEAR(static_cast<int>((mix >> 16) & 0xFF), 0xFF, 2);
  EXPECT_NEAR(static_cast<int>((mix >> 8) & 0xFF), 0x7F, 2);

  // Disabled: a light copy down and right and the shadow colour on top.
  const std::uint32_t light =
      platform::ColourRefToArgb(platform::GetSystemColour(platform::SystemColour::kButtonHighlight));
  const std::uint32_t shadow =
      platform::ColourRefToArgb(platform::GetSystemColour(platform::SystemColour::kButtonShadow));
  // On a 0xA0 grey, the light copy (0xFF) and the shadow (0xC8) are both
  // lighter; anything darker would be the text's own black.
  ASSERT_EQ(light & 0xFF, 0xFFu);
  ASSERT_EQ(shadow & 0xFF, 0xC8u);
  // Only the blue channel is read; the 0xA0 grey background falls in none of the three bands, so
  // it is never counted.
  int light_pixels = 0, shadow_pixels = 0, dark_pixels = 0;
  for (int y = 40; y < 60; ++y) {
    for (int x = 0; x < 100; ++x) {
      const int level = static_cast<int>(s.Pixel(x, y) & 0xFF);
      light_pixels += level >= 0xE0;
      shadow_pixels += level >= 0xB8 && level <= 0xD0;
      dark_pixels += level < 0xA0;
    }
  }
  EXPECT_GT(light_pixels, 5);
  EXPECT_GT(shadow_pixels, 5);
  EXPECT_EQ(dark_pixels, 0) << "a disabled text is not drawn in its own colour";

  // A dotted line of alternate pixels in the text colour under the text.
  const platform::IFont& font = host_.text.GetFont(L"", 8, 0);
  // The row just under the baseline of the first line, which starts at the element's top, 60.
  const int line_y = 60 + font.Ascent() + 1;
  // The underlined record never sets a size, and size 8 is used here to match the size the text is
  // expected to be drawn at.
  const int width = host_.text.Measure(font, L"Nickname").width;
  int dots = 0;
  // Only even columns are counted, so a dotted line of alternate pixels scores about half the
  // width; for a width of 40 that is 20 even columns, and at least 19 must be red.
  for (int x = 0; x < width; ++x) {
    // The underline colour 0x000000FF is a colour ref, so it shows as ARGB 0xFFFF0000.
    const bool red = (s.Pixel(x, line_y) | 0xFF000000u) == 0xFFFF0000u;
    if (x % 2 == 0) dots += red;
  }
  EXPECT_GE(dots, width / 2 - 1);
  // Two pixels past the measured text the row must no longer be red.
  EXPECT_NE(s.Pixel(width + 2, line_y) | 0xFF000000u, 0xFFFF0000u) << "the line ends with the text";
}

TEST_F(WindowlessTest, WrappedBlocksArePlacedVertically) {
  struct Case {
    const char* what;
    std::int32_t format;
    int expect;  // -1 top, 0 middle, 1 bottom
  };
  const Case cases[] = {{"top", 0, -1}, {"vertical centre", platform::kTextVCentre, 0}, {"bottom", platform::kTextBottom, 1}};
  // Long enough to wrap in 80 pixels, so the block is several lines tall and its placement can be
  // seen.
  host_.strings[L"long"] = L"one two three four five six seven";
  for (const Case& c : cases) {
    skin::TextRecord t;
    t.key = L"long";
    t.format = c.format;
    // A white background lets InkBox treat white as empty and find only the text's ink.
    t.background = 0x00FFFFFF;
    auto root = Build(80, 120, {TextElement(L"t", 0x3, {0, 0, 80, 120}, kFlagVisible | 0x100, t)});
    const Rect ink = testing::InkBox(root->GetBackDC(), Rect{0, 0, 80, 120}, 0xFFFFFFFFu);
    ASSERT_FALSE(ink.IsEmpty()) << c.what;
    EXPECT_GT(ink.Height(), 20) << c.what << ": wrapped onto several lines";
    if (c.expect < 0) {
      EXPECT_LT(ink.top, 5) << c.what;
    } else if (c.expect == 0) {
      // Centred means the gap above, ink.top, and the gap below, 120 - ink.bottom, match to within
      // 6 pixels.
      EXPECT_NEAR(ink.top, 120 - ink.bottom, 6) << c.what;
    } else {
      // Within 8 pixels of the 120-pixel bottom edge.
      EXPECT_GT(ink.bottom, 112) << c.what;
    }
  }
}

TEST_F(WindowlessTest, ComposedPanelScreenshot) {
  host_.source->entries[L"base\\accent.PNG"] = testing::Png(1, 1, {0xFF2D7DD2u});
  host_.strings[L"title"] = L"Room settings";
  host_.strings[L"body"] = L"Changes take effect after the room signs in again. Long names end in an ellipsis.";
  host_.strings[L"name"] = L"A very long room name that does not fit";
  skin::TextRecord title;
  title.key = L"title";
  title.size = 12;
  title.font_flags = 0x100;
  title.color = 0x00202020;
  skin::TextRecord body = title;
  body.key = L"body";
  body.size = 9;
  body.font_flags = 0;
  skin::TextRecord name = body;
  name.key = L"name";
  name.format = platform::kTextEndEllipsis | platform::kTextVCentre;
  skin::TextRecord centred = body;
  centred.key = L"title";
  centred.format = platform::kTextCentre | platform::kTextVCentre;
  centred.color = 0x00FFFFFF;
  skin::TextRecord disabled = body;
  disabled.key = L"title";
  // Only the ellipsis is asserted; the rest of the panel is drawn for the saved screenshot.
  auto root = Build(320, 200, {
                                  Picture(L"band", L"skin:base\\accent.png", {0, 0, 320, 40}, kFlagVisible | 0x100),
                                  TextElement(L"centred", 0x30, {0, 0, 0, 160}, kFlagVisible | 0x2, centred),
                                  TextElement(L"title", 0x3, {16, 52, 288, 24}, kFlagVisible | 0x2, title),
                                  TextElement(L"body", 0x3, {16, 80, 288, 40}, kFlagVisible | 0x102, body),
                                  TextElement(L"name", 0x3, {16, 124, 160, 20}, kFlagVisible | 0x2, name),
                                  TextElement(L"off", 0x3, {16, 150, 160, 20}, kFlagVisible | 0x3, disabled),
                                  Picture(L"nine", L"skin:base\\nine.png", {200, 124, 100, 60}, kFlagVisible, 1 | (1 << 16)),
                              });
  // The image is written out for inspection and its path printed so it can be found from the test
  // log.
  const std::string path = testing::SaveScreenshot(root->GetBackDC(), Rect{0, 0, 320, 200}, "toolkit_windowless_panel");
  std::printf("screenshot: %s\n", path.c_str());
  // Rect here is left, top, right, bottom: the search runs to x 200, past the name's right edge at
  // 16 + 160 = 176, so text that overflowed would be found.
  const Rect name_ink = testing::InkBox(root->GetBackDC(), Rect{16, 124, 200, 144}, Face());
  EXPECT_LE(name_ink.right, 176) << "the ellipsis keeps the name inside its rectangle";
}

}  // namespace
}  // namespace toolkit

// ---- window objects --------------------------------------------------------

#include "toolkit/dialog.h"
#include "toolkit/window_object.h"

namespace toolkit {
namespace {

// A top-level window container on the test host's headless windows.
class WindowRoot : public CContainerWndTS {
 public:
  // The engine is set before Create, so creating the window already goes through the test host.
  explicit WindowRoot(IToolkitHost& host) {
    SetEngine(&host);
    Create(platform::WindowOptions{});
  }
};

class WindowObjectTest : public WindowlessTest {
 protected:
  // Field 7 holds the numeric id that FindChildById looks up, as with 77 and 80 below.
  static skin::__packet Dialog(const std::wstring& name, skin::LayoutRect rect, std::int32_t flags,
                               std::int32_t id, const std::vector<skin::__packet>& children) {
    skin::__packet d = Element(skin::kDialogType, name, 0x3, rect, flags);
    d.SetNumber(7, id);
    d.SetRecord(16, List(children));
    return d;
  }
  // A keyless text element that only paints its background; the tests expect it to cover its whole
  // parent, such as (590, 290) after the resize to 600 x 300.
  static skin::__packet Band(std::uint32_t colour_ref, std::int32_t flags = kFlagVisible) {
    skin::TextRecord t;
    t.background = static_cast<std::int32_t>(colour_ref);
    return TextElement(L"band", 0x30, {0, 0, 0, 0}, flags, t);
  }
};

TEST_F(WindowObjectTest, ChildDialogsGetWindowsPlacedMovedStackedAndComposed) {
  host_.strings[L"caption_key"] = L"Window title";
  WindowRoot root(host_);
  skin::__packet pane = Element(skin::kPaneType, L"pane", 0x3, {100, 50, 200, 100}, kFlagVisible);
  // A pane inside the pane: its windows follow the outer pane too.
  skin::__packet nested = Element(skin::kPaneType, L"nested", 0x3, {0, 0, 200, 100}, kFlagVisible);
  // The deeper dialog sits inside two panes, so its window position combines both panes' offsets.
  nested.SetRecord(16, List({Dialog(L"deeper", {120, 20, 40, 40}, kFlagVisible, 80, {Band(0x000000FF)})}));
  pane.SetRecord(16, List({Dialog(L"inner", {10, 20, 80, 40}, kFlagVisible, 77, {Band(0x000000FF)}), nested}));
  skin::__packet record(skin::kDialogType);
  // Field 21 names a string key; the window title is its looked-up text.
  record.SetText(21, L"caption_key");
  record.SetRecord(16, List({Band(0x00FF0000),  // blue under everything
                             pane,
                             Dialog(L"hidden", {0, 0, 50, 50}, 0, 78, {}),
                             Dialog(L"clear", {300, 0, 60, 30}, kFlagVisible | kFlagTransparent, 79, {})}));
  // Loading alone draws nothing here; the geometry set below is what sizes and lays out the tree.
  root.Load(record, WithPlacement::kNo);
  root.SetVisible(true);
  root.GetWindow()->SetGeometry(platform::Rect::FromSize(0, 0, 400, 200));  // its resize lays it out

  EXPECT_EQ(root.GetWindow()->Title(), L"Window title");
  auto* p = dynamic_cast<CPaneTS*>(root.FindChild(L"pane"));
  ASSERT_NE(p, nullptr);
  auto* inner = dynamic_cast<CChildDlgTS*>(p->FindChildById(77));
  ASSERT_NE(inner, nullptr);
  platform::IPlatformWindow* inner_window = inner->GetWindow();
  ASSERT_NE(inner_window, nullptr);
  // The inner record asks for x 10, y 20, 80 x 40, and the pane sits at 100, 50, giving left 110,
  // top 70, right 190 and bottom 110.
  EXPECT_EQ(inner_window->Geometry(), (Rect{110, 70, 190, 110})) << "moved by the pane's offset";
  EXPECT_TRUE(inner_window->IsVisible());
  EXPECT_FALSE(root.FindChild(L"hidden")->GetWindow()->IsVisible());
  EXPECT_EQ(root.FindChild(L"hidden")->GetWindow()->Geometry(), Rect{}) << "hidden windows are not moved";
  const auto order = host_.windows.StackingOrder(root.GetWindow());
  // Four dialogs were loaded across the root and both panes, and all four windows are stacked
  // under the root's window.
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order.back(), inner_window) << "the list's first window is on top";

  // The inner dialog laid itself out when it was sized: red in its buffer.
  EXPECT_EQ(inner->GetBackDC().Pixel(5, 5) | 0xFF000000u, 0xFFFF0000u);
  platform::Surface shown;
  // Composing the window tree draws each shown child window's buffer over the root's, which is
  // what the pixels below check.
  ComposeWindowTree(root, shown);
  ASSERT_EQ(shown.width(), 400);
  EXPECT_EQ(shown.Pixel(5, 5) | 0xFF000000u, 0xFF0000FFu) << "the root's band";
  // (150, 90) lies inside the inner window's 110 to 190 by 70 to 110.
  EXPECT_EQ(shown.Pixel(150, 90) | 0xFF000000u, 0xFFFF0000u) << "the inner dialog over it";
  // (330, 10) lies inside the clear dialog's 300 to 360 by 0 to 30, yet the root's blue shows
  // through.
  EXPECT_EQ(shown.Pixel(330, 10) | 0xFF000000u, 0xFF0000FFu) << "a transparent dialog shows its parent";
  testing::SaveScreenshot(shown, Rect{0, 0, 400, 200}, "toolkit_window_tree");

  // Enabling and showing reach the windows; a hidden pane hides them.
  inner->Enable(false);
  // Disabling the dialog is expected to reach its platform window as well as the object.
  EXPECT_FALSE(inner_window->IsEnabled());
  EXPECT_FALSE(inner->IsEnabled());
  platform::IPlatformWindow* deeper_window = p->FindChild(L"nested") != nullptr
                                                 ? dynamic_cast<CPaneTS*>(p->FindChild(L"nested"))->FindChildById(80)->GetWindow()
                                                 : nullptr;
  ASSERT_NE(deeper_window, nullptr);
  EXPECT_TRUE(deeper_window->IsVisible());
  p->SetVisible(false);
  EXPECT_FALSE(inner_window->IsVisible());
  EXPECT_FALSE(deeper_window->IsVisible()) << "a window two panes down stays shown";
  p->SetVisible(true);
  EXPECT_TRUE(inner_window->IsVisible());
  EXPECT_TRUE(deeper_window->IsVisible());
  // A hidden inner pane keeps its windows hidden when the outer one shows.
  p->FindChild(L"nested")->SetVisible(false);
  p->SetVisible(false);
  p->SetVisible(true);
  // The outer pane shows again, but the inner pane's own hidden state still keeps the deeper
  // window hidden.
  EXPECT_FALSE(deeper_window->IsVisible());

  // A new size lays the window out again.
  root.GetWindow()->SetGeometry(platform::Rect::FromSize(0, 0, 600, 300));
  // At least 600: the back buffer grows to the new size and may be larger.
  EXPECT_GE(root.GetBackDC().width(), 600);
  EXPECT_EQ(root.GetBackDC().Pixel(590, 290) | 0xFF000000u, 0xFF0000FFu);
}

}  // namespace
}  // namespace toolkit
