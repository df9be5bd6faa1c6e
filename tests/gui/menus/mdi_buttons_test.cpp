/*
 * Checks the small caption buttons and the window menu button of MDI child windows pixel by pixel,
 * along with their sizes, tips, commands and menu. Picture turns part of a captured window into
 * rows of '#' and '.', so a glyph can be compared with a drawing in the source. The first test
 * covers the built-in look, the second a theme that takes over size and drawing, and the last two
 * the menu button without and with an icon.
 */
#include "gui/menus/mdi_buttons.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "gui/menus/mdi_menu.h"
#include "gui/menus/menu_command.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/image.h"
#include "support/ui/test_ui.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::SizeIs;

// Picture finds the glyph by exact colour, so no other part of the button may be drawn in this
// one.
constexpr UiColor kInk = 0xFF0000C0;
constexpr UiMessageId kButton = 5;

// Rows `top` to `bottom` of a window, '#' where it shows `ink`.
std::vector<std::string> Picture(support::TestUi& ui, const UiWindow& window, UiColor ink, int top,
                                 int bottom) {
  // Captures the whole screen once and reads the window's part of it, so anything lying over the
  // window would show up in the picture. A change must have been painted before this is called.
  const platform::Picture screen = ui.Capture();
  const UiPoint corner = window.translateToRoot({});
  std::vector<std::string> rows;
  // Both ends count: rows 2 to 12 give eleven strings, each as long as the window is wide.
  for (int y = top; y <= bottom; ++y) {
    std::string row;
    for (int x = 0; x < window.getWidth(); ++x) {
      const GrColor color = GrColors24.toColor(screen.At(corner.x + x, corner.y + y));
      // The captured alpha is replaced by full opacity, so only the colour itself decides. An ink
      // that is not opaque would never match.
      row += uiWithAlpha(color, kGrOpaque) == ink ? '#' : '.';
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(MDIButtons, DrawTheirGlyphsCentredAndPressedInAndSendTheirCommand) {
  support::TestUi ui;
  support::MessageLog log;
  // Only the corner is given, so each button takes its default size.
  auto* maximize = new UiMDIMaximizeButton(ui.shell(), &log, kButton, FRAME_RAISED, {10, 10});
  auto* restore = new UiMDIRestoreButton(ui.shell(), &log, kButton, FRAME_RAISED, {40, 10});
  auto* minimize = new UiMDIMinimizeButton(ui.shell(), &log, kButton, FRAME_RAISED, {70, 10});
  auto* close = new UiMDIDeleteButton(ui.shell(), &log, kButton, FRAME_RAISED, {100, 10});
  // The sizes add up from the border inwards: 1 + 3 + 8 + 3 + 1 = 16 across and 1 + 2 + 8 + 2 + 1
  // = 14 down. The left and top parts of these sums, 4 and 3, are where the glyph begins.
  for (UiMDIButton* button :
       std::initializer_list<UiMDIButton*>{maximize, restore, minimize, close}) {
    button->setTextColor(kInk);
    // Paddings of 3 and 2, a border of 1 and the glyph of 8.
    EXPECT_EQ(button->getDefaultWidth(), 16);
    EXPECT_EQ(button->getDefaultHeight(0), 14);
    EXPECT_FALSE(button->canFocus());
  }
  ui.Show();
  // The glyphs start at (4, 3); a box of 8 is drawn 9 pixels wide, as the paint device does.
  EXPECT_THAT(Picture(ui, *maximize, kInk, 2, 12), ElementsAre("................",  //
                                                               "....#########...",  //
                                                               "....#########...",  //
                                                               "....#.......#...",  //
                                                               "....#.......#...",  //
                                                               "....#.......#...",  //
                                                               "....#.......#...",  //
                                                               "....#.......#...",  //
                                                               "....#.......#...",  //
                                                               "....#########...",  //
                                                               "................"));
  // The front window hides what lies behind it of the back one.
  EXPECT_THAT(Picture(ui, *restore, kInk, 3, 11), ElementsAre(".......#######..",  //
                                                              ".......#######..",  //
                                                              ".......#.....#..",  //
                                                              "....#######..#..",  //
                                                              "....#######..#..",  //
                                                              "....#.....####..",  //
                                                              "....#.....#.....",  //
                                                              "....#.....#.....",  //
                                                              "....#######....."));
  // The glyph's box covers rows 3 to 10, and the bar takes the lowest two of them.
  EXPECT_THAT(Picture(ui, *minimize, kInk, 8, 11), ElementsAre("................",  //
                                                               "....########....",  //
                                                               "....########....",  //
                                                               "................"));
  // Three rows are enough to show two thick strokes that start 9 pixels apart, edge to edge, and
  // draw closer by a pixel per row.
  EXPECT_THAT(Picture(ui, *close, kInk, 3, 5), ElementsAre("....##.....##...",  //
                                                           "....###...###...",  //
                                                           ".....###.###...."));

  // Pressed, the frame is sunken and the glyph one pixel lower and to the right.
  ui.MoveTo(*maximize);
  // The button stays down for both checks below, and the command is expected once for the whole
  // press and release.
  ui.ButtonDown();
  EXPECT_EQ(ui.ColorAt(*maximize, {0, 0}), UiColor{maximize->getShadowColor()});
  // Unpressed, row 4 was the second row of the glyph, starting at column 4. Now it is the first
  // row, starting at column 5.
  EXPECT_EQ(Picture(ui, *maximize, kInk, 4, 4), std::vector<std::string>{".....#########.."});
  ui.ButtonUp();
  const std::vector<UiMessage> commands = log.Take({SEL_COMMAND});
  ASSERT_THAT(commands, SizeIs(1));
  EXPECT_EQ(commands[0].sender, maximize);
  EXPECT_EQ(commands[0].id(), kButton);
  // Disabled, it is drawn in the shadow colour.
  minimize->disable();
  ui.RunToIdle();
  // The last '#' is not part of the glyph: the right edge of the raised frame has the shadow
  // colour too.
  EXPECT_THAT(Picture(ui, *minimize, UiColor{minimize->getShadowColor()}, 9, 9),
              ElementsAre("....########...#"));
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  // With an odd room to spare, the extra pixel goes to the right and the bottom.
  maximize->position(10, 40, 17, 15);
  ui.RunToIdle();
  EXPECT_THAT(Picture(ui, *maximize, kInk, 2, 3), ElementsAre(".................",  //
                                                              "....#########...."));
  EXPECT_THAT(Picture(ui, *maximize, kInk, 11, 12), ElementsAre("....#########....",  //
                                                                "................."));
  // They tell what they do, in Russian.
  EXPECT_EQ(close->getTipText(), u"Закрыть");
  EXPECT_FALSE(maximize->getHelpText().empty());
  ui.Screenshot("mdi_buttons");
}

// Draws the caption buttons as one colour, and makes the close button larger.
class CaptionTheme : public UiTheme {
 public:
  static constexpr UiColor kFace = 0xFF00A0A0;

  // Only the close button takes its size from here; the restore button keeps its default 16 by 14.
  std::optional<int> getMDIButtonWidth(UiWindow&) const override { return 21; }
  std::optional<int> getMDIButtonHeight(UiWindow&) const override { return 17; }
  // Returning true tells the button that the drawing is done. It then adds neither frame nor
  // glyph, which is why even the corner pixel has this colour.
  bool drawMDIButton(UiDC& dc, UiButton& button, UiMDIButtonKind) override {
    dc.fillRectangle(button.area(), kFace);
    return true;
  }
};

TEST(MDIButtons, TheThemeMaySizeTheCloseButtonAndDrawThemAll) {
  // The theme comes from a factory that runs while the test UI is set up, so it is in place before
  // the buttons work out their sizes.
  support::TestUi ui(
      {.parts = {.make_theme = [](UiApp*) { return std::make_unique<CaptionTheme>(); }}});
  auto* close = new UiMDIDeleteButton(ui.shell(), nullptr, 0, FRAME_RAISED, {10, 10});
  auto* restore = new UiMDIRestoreButton(ui.shell(), nullptr, 0, FRAME_RAISED, {40, 10});
  ui.Show();
  EXPECT_EQ(UiPoint(close->getWidth(), close->getHeight()), (UiPoint{21, 17}));
  EXPECT_EQ(UiPoint(restore->getWidth(), restore->getHeight()), (UiPoint{16, 14}));
  for (UiWindow* button : std::initializer_list<UiWindow*>{close, restore}) {
    // One point near the middle, where a glyph would be, and one in the corner, where the frame
    // would be.
    EXPECT_EQ(ui.ColorAt(*button, {8, 7}), CaptionTheme::kFace);
    EXPECT_EQ(ui.ColorAt(*button, {0, 0}), CaptionTheme::kFace);
  }
}

TEST(MDIWindowButton, ShowsAWindowWithoutAnIconAndOpensTheWindowMenu) {
  support::TestUi ui;
  support::MessageLog log;
  auto* button = new UiMDIWindowButton(ui.shell(), &log, ID_MDI_WINDOW, 0, {10, 10});
  // The menu belongs to the button, but its commands go to the log, as do the button's own
  // messages.
  auto* menu = new UiMDIMenu(button, &log);
  button->setMenu(menu);
  ui.Show();
  EXPECT_EQ(UiPoint(button->getWidth(), button->getHeight()), (UiPoint{16, 14}));
  EXPECT_EQ(button->getTipText(), u"Меню окна");
  const UiColor hilite = button->getHiliteColor();
  // Without an icon the button draws a small window in two colours. Rows 5 to 11 are its inside,
  // 12 pixels wide.
  EXPECT_THAT(Picture(ui, *button, hilite, 4, 12), ElementsAre("................",  //
                                                               "..############..",  //
                                                               "..############..",  //
                                                               "..############..",  //
                                                               "..############..",  //
                                                               "..############..",  //
                                                               "..############..",  //
                                                               "..############..",  //
                                                               "................"));
  // Neighbouring pixels in the title strip differ, which pins the detail drawn there to its exact
  // column. The last point is the button's bottom right pixel, so the drawing must reach its edge.
  EXPECT_EQ(ui.ColorAt(*button, {12, 3}), hilite);
  EXPECT_EQ(ui.ColorAt(*button, {11, 3}), UiColor{button->getTextColor()});
  EXPECT_EQ(ui.ColorAt(*button, {15, 13}), UiColor{button->getTextColor()});

  // The menu: next and previous window, the three sizes, a separator, and close.
  std::vector<UiMessageId> ids;
  std::vector<std::u16string> texts;
  std::vector<bool> icons;
  for (UiWindow* entry = menu->getFirst(); entry; entry = entry->getNext()) {
    // The cast tells commands from separators; an entry that is neither fails the check in the
    // else branch.
    if (auto* command = dynamic_cast<UiMenuCommand*>(entry)) {
      ids.push_back(command->getMessage());
      texts.emplace_back(command->getText().view());
      icons.push_back(command->getIcon() != nullptr);
      if (UiIcon* icon = command->getIcon()) {
        EXPECT_EQ(icon->getWidth(), 15);
        EXPECT_EQ(icon->getHeight(), 14);
      }
    } else {
      ids.push_back(0);
      EXPECT_NE(dynamic_cast<UiMenuSeparator*>(entry), nullptr);
    }
  }
  EXPECT_THAT(ids, ElementsAre(ID_MDI_NEXT, ID_MDI_PREVIOUS, ID_MDI_RESTORE, ID_MDI_MINIMIZE,
                               ID_MDI_MAXIMIZE, 0, ID_MDI_CLOSE));
  // The first two entries, which step between windows, have no icon; the other four do.
  EXPECT_THAT(icons, ElementsAre(false, false, true, true, true, true));
  EXPECT_THAT(texts, ElementsAre(u"Следующее окно", u"Предыдущее окно", u"Восстановить",
                                 u"Свернуть", u"Развернуть", u"Закрыть"));

  ui.Click(*button);
  ASSERT_TRUE(menu->shown());
  ui.Screenshot("window_menu");
  // The last entry is the close command, as the list of ids above has shown.
  UiWindow* close = menu->getLast();
  ui.Click(*close);
  EXPECT_FALSE(menu->shown());
  std::vector<UiMessageId> sent;
  for (const UiMessage& message : log.Take({SEL_COMMAND})) sent.push_back(message.id());
  // The button tells the frame that its menu opened and closed, then the command arrives.
  EXPECT_THAT(sent, ElementsAre(ID_POST, ID_UNPOST, ID_MDI_CLOSE));
  // A grab left behind after the menu closes would keep sending the mouse to the button.
  EXPECT_FALSE(button->grabbed());
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

TEST(MDIWindowButton, WithAnIconShowsOnlyTheIconCentred) {
  support::TestUi ui;
  constexpr UiColor kRed = 0xFF0000FF;
  // The icon is a local variable declared after ui, so it is destroyed first, while the button
  // still exists.
  UiIcon icon(ui.app(), {}, kUiBlack, IMAGE_OWNED, 9, 7);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 9; ++x) icon.setPixel(x, y, kRed);
  }
  // An explicit size larger than the default, so that there is room around the icon and its
  // centring can be seen.
  auto* button = new UiMDIWindowButton(ui.shell(), nullptr, 0, FRAME_RAISED, {10, 10, 21, 17});
  button->setIcon(&icon);
  ui.Show();
  // The icon's size plus a border of 1 on each side. No padding is added, unlike with the glyph
  // buttons.
  EXPECT_EQ(button->getDefaultWidth(), 9 + 2);
  EXPECT_EQ(button->getDefaultHeight(0), 7 + 2);
  // (21 - 9) / 2 = 6 and (17 - 7) / 2 = 5.
  const std::vector<std::string> rows = Picture(ui, *button, kRed, 4, 12);
  EXPECT_THAT(rows, ElementsAre(".....................",  //
                                "......#########......",  //
                                "......#########......",  //
                                "......#########......",  //
                                "......#########......",  //
                                "......#########......",  //
                                "......#########......",  //
                                "......#########......",  //
                                "....................."));
  // The point lies left of the icon, which begins at column 6. The highlight of the small window
  // must not show beside it.
  EXPECT_NE(ui.ColorAt(*button, {3, 8}), UiColor{button->getHiliteColor()});
  // Takes the icon away from the button before the icon is destroyed at the end of the test, so
  // that no pointer to it remains.
  button->setIcon(nullptr);
}

}  // namespace
