// The page of the program's own controls: the top strip with its tool bar panel, the spinners and
// sliders, the split button, the frames, the pie, the task pane and the busy displays.
#include "gallery.h"
#include "gui/application/collapsible_group.h"
#include "gui/application/explorer_toolbar.h"
#include "gui/application/progress_dialog.h"
#include "gui/application/progress_status.h"
#include "gui/application/task_pane.h"
#include "gui/bars/toolbar_tab.h"
#include "gui/controls/arrow_frame.h"
#include "gui/controls/explorer_packer.h"
#include "gui/controls/follow_box.h"
#include "gui/controls/gradient_frame.h"
#include "gui/controls/icon_animation.h"
#include "gui/controls/pie_chart.h"
#include "gui/controls/size_slider.h"
#include "gui/controls/spinner.h"
#include "gui/controls/split_button.h"
#include "gui/menus/menu_command.h"
#include "gui/menus/menu_pane.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/group_box.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/statusbar.h"
#include "pictures/application.h"
#include "pictures/gallery.h"

namespace {

// Shared look of this page's group boxes: a grooved frame that takes the width of its column.
// AddBox adds further layout hints to it.
constexpr uint32_t kBox = FRAME_GROOVE | LAYOUT_FILL_X;
constexpr UiPadding kBoxPadding{6, 6, 4, 6};
// Sunken, thick border for the spinners; each call below adds its own alignment or SPINNER_SIZE
// bit.
constexpr uint32_t kSpinner = FRAME_SUNKEN | FRAME_THICK;
constexpr uint32_t kExplorerButton = BUTTON_TOOLBAR | ICON_ABOVE_TEXT | FRAME_RAISED;

// Makes a titled box with the page's frame, padding and a spacing of 4. The pointer is returned so
// that the caller can parent controls to it.
UiGroupBox* AddBox(UiComposite* parent, const UiString& title, uint32_t hints = 0) {
  return new UiGroupBox(parent, title, kBox | hints, {}, kBoxPadding, 4, 4);
}

}  // namespace

// Wraps PNG data in an icon that icons_ owns and returns a plain pointer for a control to use.
// When the vector grows only the unique_ptrs move, so pointers handed out earlier stay valid;
// removing an entry from icons_ would leave its control with a dangling one.
UiIcon* GalleryWindow::icon(std::span<const uint8_t> png) {
  icons_.push_back(std::make_unique<UiPNGIcon>(getApp(), png));
  return icons_.back().get();
}

// Shows or hides the sample busy dialog as the page is entered or left. The dialog is made on the
// first request to show it and kept for later ones; a request to hide it before that does nothing.
// Showing needs busy_spot_, which fillControls sets.
void GalleryWindow::showBusyDialog(bool shown) {
  if (!shown) {
    if (busy_dialog_) busy_dialog_->hide();
    return;
  }
  if (!busy_dialog_) {
    busy_dialog_ = cvMakeProgressDialog(*getApp());
    busy_dialog_->setTitle(u"Создание архива");
    busy_dialog_->setText(u"Копирование раздела C:");
    busy_dialog_->setProgress(40);
    busy_dialog_->create();
    busy_dialog_->setAnimation(nullptr);
  }
  // Shown, the dialog takes the focus, as every top-level window does. It only shows how a busy
  // dialog looks beside the page: the gallery keeps the keys, so that they still turn its pages.
  busy_dialog_->show(PLACEMENT_NONE);
  // Has to follow show(), which is what moves the focus to the dialog.
  setFocus();
  const UiWindow* root = getApp()->getRootWindow();
  // Lets queued events run first, because the position below is worked out from the current place
  // and size of the pane and the dialog.
  getApp()->pumpEvents();
  const UiPoint spot = busy_spot_->translateToRoot({});
  // Puts the dialog 16 pixels from the right edge of the screen and its bottom 8 pixels above that
  // of busy_spot_. With a root 1920 wide, a dialog of 360 by 180 and a pane 300 high whose top is
  // at 400, x is 1920 - 360 - 16 = 1544 and y is 400 + 300 - 180 - 8 = 512.
  busy_dialog_->move(root->getWidth() - busy_dialog_->getWidth() - 16,
                     spot.y + busy_spot_->getHeight() - busy_dialog_->getHeight() - 8);
}

// Builds the page in two columns: a left one that stretches and a right one fixed at 230 pixels.
// Controls report to this window with ID_TOOL, so using one changes the status line and nothing
// else.
void GalleryWindow::fillControls(UiComposite* page) {
  using namespace pictures::gallery;
  auto* left = new UiVerticalFrame(page, LAYOUT_FILL, {}, {}, 4, 4);

  // The top strip: a tab with a menu row, and a tab with a panel of two tool bars, narrower than
  // they are, so that the arrows show.
  UiGroupBox* top = AddBox(left, u"Верхняя полоса и панель инструментов");
  auto* strip = new CvExplorerPacker(top, LAYOUT_FILL_X);
  // The tab has the strip both as parent and as target, and asks it to rebuild its rows. Each tab
  // is made just before the row it stands with, so the order of creation matters here.
  new UiToolbarTab(strip, strip, CvExplorerPacker::ID_REBUILD_ROWS,
                   FRAME_RAISED | LAYOUT_SIDE_LEFT);
  auto* menu_row = new UiHorizontalFrame(strip, LAYOUT_FILL_X, {}, UiPadding::all(2));
  new UiLabel(menu_row, u"Файл   Вид   Справка");
  new UiToolbarTab(strip, strip, CvExplorerPacker::ID_REBUILD_ROWS,
                   FRAME_RAISED | LAYOUT_SIDE_LEFT);
  auto* panel = new CvExplorerToolbarPanel(strip, PACK_UNIFORM_HEIGHT | LAYOUT_FIX_WIDTH);
  panel->setWidth(300);
  panel->setViewMode(VIEW_MEDIUM_ICONS | VIEW_TEXT_LABELS);
  auto* tasks = new CvExplorerToolbar(panel, nullptr, FRAME_THICK | LAYOUT_FILL_Y);
  tasks->setTitle(u"Задачи");
  // Takes one picture in three sizes, 16, 24 and 32, so that the button has an icon ready when the
  // panel's view mode changes.
  new CvExplorerButton(tasks, u"Архив\tСоздать архив", icon(kDisk16), icon(kDisk24), icon(kDisk32),
                       this, ID_TOOL, kExplorerButton, {}, UiPadding::all(6));
  new CvExplorerButton(tasks, u"Восстановить", icon(kArrow16), icon(kArrow24), icon(kArrow32), this,
                       ID_TOOL, kExplorerButton, {}, UiPadding::all(6));
  auto* off =
      new CvExplorerButton(tasks, u"Проверить", icon(kCheck16), icon(kCheck24), icon(kCheck32),
                           this, ID_TOOL, kExplorerButton, {}, UiPadding::all(6));
  off->disable();
  auto* more = new CvExplorerToolbar(panel, nullptr, FRAME_THICK | LAYOUT_FILL_Y);
  more->setTitle(u"Сервис");
  // The menu belongs to the window; the combo button below is only given a pointer to it.
  auto* choices = new UiMenuPane(this);
  new UiMenuCommand(choices, u"&Полный архив", nullptr, this, ID_TOOL);
  new UiMenuCommand(choices, u"&Добавочный архив", nullptr, this, ID_TOOL);
  new CvExplorerComboButton(more, u"Новый\tНовый архив", icon(kDisk16), icon(kDisk24),
                            icon(kDisk32), choices, this, ID_TOOL);
  new CvExplorerButton(more, u"Готово", icon(kCheck16), icon(kCheck24), icon(kCheck32), this,
                       ID_TOOL, kExplorerButton, {}, UiPadding::all(6));

  // Spinners and sliders.
  UiGroupBox* values = AddBox(left, u"Счётчики и шкалы");
  auto* row = new UiHorizontalFrame(values, LAYOUT_FILL_X, {}, {}, 6, 0);
  auto* number = new CvSpinner(row, 6, this, ID_TOOL, kSpinner | JUSTIFY_RIGHT);
  number->setRange(0, 1000000);
  number->setValue(250);
  auto* size = new CvSpinner(row, 7, this, ID_TOOL, kSpinner | SPINNER_SIZE);
  // The int64_t operand is needed: 1 << 40 does not fit a 32-bit int. The upper bound is 2^40
  // bytes, or 1 TB in binary units, and the value below, 3 << 30, is 3 GB.
  size->setRange(0, int64_t{1} << 40);
  size->setValue(int64_t{3} << 30);
  auto* sized = new CvSizeSpinner(row, 7, this, ID_TOOL, kSpinner | SPINNER_SIZE);
  // Runs from 1 MB (1 << 20) to 64 GB (1 << 36). The starting value, 750 << 20, is 750 MB and lies
  // inside.
  sized->setRange(1 << 20, int64_t{1} << 36);
  sized->setValue(int64_t{750} << 20);
  auto* grey = new CvSpinner(row, 3, this, ID_TOOL, kSpinner | JUSTIFY_RIGHT);
  grey->setValue(7);
  grey->disable();
  auto* sizer = new CvSizer(values, this, ID_TOOL, FRAME_NONE | LAYOUT_FILL_X);
  sizer->setValue(30);
  auto* follow = new CvFollowBox(
      values, this, ID_TOOL,
      FRAME_SUNKEN | FOLLOWBOX_LEFT_HANDLE | FOLLOWBOX_RIGHT_HANDLE | LAYOUT_FILL_X);
  follow->setValue(6000);

  // Buttons and frames.
  UiGroupBox* frames = AddBox(left, u"Кнопки и рамки");
  auto* row2 = new UiHorizontalFrame(frames, LAYOUT_FILL_X, {}, {}, 6, 0);
  // One menu serves both split buttons, the enabled one and the disabled one.
  auto* split_menu = new UiMenuPane(this);
  new UiMenuCommand(split_menu, u"&Диск", nullptr, this, ID_TOOL);
  new UiMenuCommand(split_menu, u"&Раздел", nullptr, this, ID_TOOL);
  new CvComboButton(row2, u"Разделённая", icon(kArrow16), split_menu, this, ID_TOOL);
  auto* split_off =
      new CvComboButton(row2, u"Недоступна", icon(kArrow16), split_menu, this, ID_TOOL);
  split_off->disable();
  auto* arrow_frame = new CvArrowFrame(row2);
  // The label goes into getContent(), not into the arrow frame itself, which also holds the tab
  // that folds it.
  new UiLabel(arrow_frame->getContent(), u"Сворачиваемая рамка");
  auto* folded = new CvArrowFrame(row2);
  new UiLabel(folded->getContent(), u"Свёрнутая");
  folded->getTab()->collapse(true);
  auto* right =
      new UiVerticalFrame(page, LAYOUT_FILL_Y | LAYOUT_FIX_WIDTH, {0, 0, 230, 0}, {}, 4, 4);
  auto* pictures_row = new UiHorizontalFrame(right, LAYOUT_FILL_X, {}, {}, 8, 0);
  auto* pie = new CvPieChart(pictures_row);
  // The first two slices have the same colour; only the third differs.
  pie->addSlice(8000, 0xFFD8783C);
  pie->addSlice(5760, 0xFFD8783C);
  pie->addSlice(3000, 0xFF4AB02C);
  // ANIMATION_OWNS_IMAGE hands the image allocated below to the animation, so no pointer to it is
  // kept here.
  auto* busy = new CvIconAnimation(pictures_row, LAYOUT_CENTER_Y | ANIMATION_OWNS_IMAGE);
  busy->setImage(
      new UiPNGImage(getApp(), pictures::application::kBusyAnimation, IMAGE_ALPHA | IMAGE_OPAQUE));
  busy->show();

  // The task pane.
  auto* pane = new CvExplorerBar(right, LAYOUT_FILL);
  auto* choose = new CvGroupBox(pane, u"Выбор категории", LAYOUT_FILL_X, {}, {10, 10, 4, 4}, 4, 0);
  new CvExplorerBarCommand(choose, u"Резервное копирование", icon(kDisk16), this, ID_TOOL,
                           MENU_HIDE_DISABLED | MENU_LINK | LAYOUT_FILL_X);
  new CvExplorerBarCommand(choose, u"Восстановление", icon(kArrow16), this, ID_TOOL,
                           MENU_HIDE_DISABLED | MENU_LINK | LAYOUT_FILL_X);
  auto* tools = new CvGroupBox(pane, u"Сервис", LAYOUT_FILL_X, {}, {10, 10, 4, 4}, 4, 0);
  new CvExplorerBarCommand(tools, u"Проверка архива", icon(kCheck16), this, ID_TOOL,
                           MENU_HIDE_DISABLED | MENU_LINK | LAYOUT_FILL_X);
  tools->setState(CvGroupBox::kCollapsed);
  // Remembered for showBusyDialog, which lines the busy dialog up with the bottom of this pane.
  busy_spot_ = pane;
  auto* gradient = new CvGradientFrame(right, LAYOUT_FILL_X | GRADIENT_WINDOWLESS_CHILDREN, {},
                                       UiPadding::all(8));
  new UiLabel(gradient, u"Полоса с переходом цвета");
  auto* status = new UiStatusbar(right, LAYOUT_FILL_X | FRAME_RAISED);
  status->getStatusLine()->setNormalText(u"Готово");
  auto* progress = new CvProgressStatusBar(status, LAYOUT_FILL_X);
  // The text and the bar are set separately, so the 60 is written twice and both must be changed
  // together.
  progress->setText(u"Проверка: 60%");
  progress->setProgress(60);
  progress->show();
}
