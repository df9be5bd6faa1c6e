/*
 * Builds the main window of the gallery and fills its tabs with samples of the toolkit's widgets
 * in their various states. The constructor makes the menus, tool bar and status bar, then adds the
 * pages one after another through addPage, each filled by its own method. Most samples send
 * ID_TOOL, which lands in onCmdTool and shows in the status line, so trying them has no further
 * effect. Page turns arrive in onCmdPage or go through turnTo, and both keep the busy dialog in
 * step with the page of the program's own controls.
 */
#include "gallery.h"

#include "gui/bars/toolbar.h"
#include "gui/colors/color_selector.h"
#include "gui/colors/color_well.h"
#include "gui/colors/picker.h"
#include "gui/containers/splitter.h"
#include "gui/containers/tab_item.h"
#include "gui/desktop/mdi.h"
#include "gui/desktop/top_window.h"
#include "gui/editor/text.h"
#include "gui/lists/combo_box.h"
#include "gui/lists/header.h"
#include "gui/lists/list.h"
#include "gui/lists/spinner.h"
#include "gui/lists/text_field.h"
#include "gui/lists/tree_list.h"
#include "gui/menus/menu_button.h"
#include "gui/menus/menu_cascade.h"
#include "gui/menus/menu_command.h"
#include "gui/menus/menu_pane.h"
#include "gui/menus/menu_title.h"
#include "gui/menus/menubar.h"
#include "gui/richtext/text_view.h"
#include "gui/toolkit/app.h"
#include "gui/widgets/arrow_button.h"
#include "gui/widgets/button.h"
#include "gui/widgets/group_box.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/mark_buttons.h"
#include "gui/widgets/matrix.h"
#include "gui/widgets/progress_bar.h"
#include "gui/widgets/scrollbar.h"
#include "gui/widgets/separator.h"
#include "gui/widgets/slider.h"
#include "gui/widgets/statusbar.h"
#include "gui/widgets/switcher.h"

// Binds messages to methods by type and identifier. The dialog buttons have a whole range,
// ID_DIALOG to ID_LAST_DIALOG, led to one handler that works out which was pressed, so the range
// must cover each button that fillDialogs makes. The last two entries listen for a changed value,
// not for a command.
UI_DEFINE_CLASS(GalleryWindow, UiMainWindow,
                on<&GalleryWindow::onCmdPage>(SEL_COMMAND, GalleryWindow::ID_PAGE),
                on<&GalleryWindow::onCmdTool>(SEL_COMMAND, GalleryWindow::ID_TOOL),
                on<&GalleryWindow::onCmdAbout>(SEL_COMMAND, GalleryWindow::ID_ABOUT),
                on<&GalleryWindow::onCmdQuestion>(SEL_COMMAND, GalleryWindow::ID_QUESTION),
                on<&GalleryWindow::onCmdSaveAs>(SEL_COMMAND, GalleryWindow::ID_SAVE_AS),
                on<&GalleryWindow::onCmdHelp>(SEL_COMMAND, GalleryWindow::ID_HELP_CONTENTS),
                on<&GalleryWindow::onCmdDialog>(SEL_COMMAND, GalleryWindow::ID_DIALOG,
                                                GalleryWindow::ID_LAST_DIALOG),
                on<&GalleryWindow::onFilesChanged>(SEL_CHANGED, GalleryWindow::ID_FILES),
                on<&GalleryWindow::onStyleRowChanged>(SEL_CHANGED, GalleryWindow::ID_STYLE_ROWS));

namespace {

// Frame and layout that the group boxes of these pages share; a page that wants its box to stretch
// downwards passes LAYOUT_FILL_Y to AddBox as well.
constexpr uint32_t kBox = FRAME_GROOVE | LAYOUT_FILL_X;
constexpr UiPadding kBoxPadding{8, 8, 6, 8};
constexpr UiPadding kButtonPadding{8, 8, 3, 3};
// Border of an ordinary push button, as opposed to the flat ones with BUTTON_TOOLBAR.
constexpr uint32_t kPush = FRAME_RAISED | FRAME_THICK;

// Makes a titled group box in the common style and returns it as the parent for samples. The hints
// are added to kBox and cannot take anything away from it; fillColors builds its first box
// directly because that one must not fill the width.
UiGroupBox* AddBox(UiComposite* parent, const UiString& title, uint32_t hints = 0) {
  return new UiGroupBox(parent, title, kBox | hints, {}, kBoxPadding, 6, 6);
}

// Adds one drop-down menu to the bar and returns its pane for the commands. The pane is a child of
// the window, while the title on the bar refers to it, so the pane has to be made first.
UiMenuPane* AddMenu(UiComposite* bar, UiWindow* owner, const UiString& title) {
  auto* pane = new UiMenuPane(owner);
  new UiMenuTitle(bar, title, nullptr, pane);
  return pane;
}

}  // namespace

// Builds the window from the outside in: the menu bar and tool bar take the top, the status bar
// the bottom, and the tab book, made last, fills what is left. `page_shown` may be empty;
// onCmdPage checks it before calling.
GalleryWindow::GalleryWindow(UiApp* app, std::function<void(int)> page_shown)
    : UiMainWindow(app, u"Галерея элементов"), page_shown_(std::move(page_shown)) {
  auto* menubar = new UiMenubar(this, LAYOUT_SIDE_TOP | LAYOUT_FILL_X | FRAME_RAISED);
  UiMenuPane* file = AddMenu(menubar, this, u"&Файл");
  new UiMenuCommand(file, u"&Открыть…\tCtrl+O", nullptr, this, ID_TOOL);
  new UiMenuCommand(file, u"&Сохранить\tCtrl+S", nullptr, this, ID_TOOL);
  // Kept in a variable only to be disabled, so that the menu shows a grey command.
  auto* disabled = new UiMenuCommand(file, u"&Печать", nullptr, this, ID_TOOL);
  disabled->disable();
  new UiMenuSeparator(file);
  // Sent to the application and not to this window, so leaving needs no handler here.
  new UiMenuCommand(file, u"В&ыход\tAlt+F4", nullptr, app, UiApp::ID_APP_QUIT);
  UiMenuPane* view = AddMenu(menubar, this, u"&Вид");
  auto* checked = new UiMenuCommand(view, u"&Панель инструментов", nullptr, this, ID_TOOL);
  // Shows the check mark alone: the command sends ID_TOOL and does not hide the tool bar.
  checked->check();
  new UiMenuCommand(view, u"&Строка состояния", nullptr, this, ID_TOOL);
  // A submenu is a pane of its own that the cascade entry below opens; it must exist before that
  // entry is made.
  auto* more = new UiMenuPane(this);
  new UiMenuCommand(more, u"&Крупно", nullptr, this, ID_TOOL);
  new UiMenuCommand(more, u"&Мелко", nullptr, this, ID_TOOL);
  new UiMenuCascade(view, u"&Масштаб", nullptr, more);
  UiMenuPane* help = AddMenu(menubar, this, u"&Справка");
  new UiMenuCommand(help, u"&О программе…", nullptr, this, ID_ABOUT);
  new UiMenuCommand(help, u"&Вопрос…", nullptr, this, ID_QUESTION);
  new UiMenuCommand(help, u"&Содержание\tF1", nullptr, this, ID_HELP_CONTENTS);

  auto* toolbar = new UiToolbar(this, LAYOUT_SIDE_TOP | LAYOUT_FILL_X | FRAME_RAISED);
  for (const char16_t* text : {u"Создать", u"Открыть", u"Сохранить"}) {
    new UiButton(toolbar, text, nullptr, this, ID_TOOL, BUTTON_TOOLBAR | FRAME_RAISED, {},
                 kButtonPadding);
  }
  new UiVerticalSeparator(toolbar, SEPARATOR_GROOVE | LAYOUT_FILL_Y);
  auto* gone = new UiButton(toolbar, u"Удалить", nullptr, this, ID_TOOL,
                            BUTTON_TOOLBAR | FRAME_RAISED, {}, kButtonPadding);
  gone->disable();

  status_ = new UiStatusbar(
      this, LAYOUT_SIDE_BOTTOM | LAYOUT_FILL_X | FRAME_RAISED | STATUSBAR_WITH_DRAGCORNER);
  // The text shown at rest; onCmdTool returns to it when the sender is not a label.
  status_->getStatusLine()->setNormalText(u"Готово");

  // Must exist before the first addPage call, which puts its tabs here. The book reports page
  // turns to this window as ID_PAGE.
  book_ = new UiTabBook(this, this, ID_PAGE, TABS_TOP | LAYOUT_FILL);
  fillButtons(addPage(u"&Кнопки"));
  fillFields(addPage(u"&Поля"));
  fillLists(addPage(u"&Списки"));
  fillRanges(addPage(u"&Шкалы"));
  fillFrames(addPage(u"&Рамки"));
  fillTrees(addPage(u"&Деревья"));
  fillTexts(addPage(u"&Текст"));
  fillMarkup(addPage(u"Р&азметка"));
  fillColors(addPage(u"&Цвета"));
  fillWindows(addPage(u"&Окна"));
  // Taken before addPage adds its title, so the count so far is the index of the page about to be
  // made. Ten pages come before it, which gives 10. A page inserted above needs no change here,
  // but the two statements must stay together.
  controls_page_ = static_cast<int>(titles_.size());
  fillControls(addPage(u"&Свои"));
  fillDialogs(addPage(u"Д&иалоги"));
  fillFileChoice(addPage(u"Выбор файла"));
  fillFiles(addPage(u"&Файлы"));
}

// Shows the window so that it covers the screen, with its frame inside the edges.
void GalleryWindow::showOverScreen() {
  create();
  // The colour selector's own default button, made later, took the window's default.
  default_button_->setDefault(DEFAULT_ON);
  const UiWindow* root = getApp()->getRootWindow();
  // The frame around a content rectangle tells how far the content lies inside the frame.
  const UiRectangle probe{100, 100, 100, 100};
  // Measures the frame by asking what rectangle would surround a content of 100 by 100. If the
  // answer is {96, 70, 108, 134}, the content starts 4 from the left and 30 from the top, and the
  // frame adds 8 to the width and 34 to the height. On a root of 1920 by 1080 the content is then
  // placed at 4, 30 with 1912 by 1046. Without a frame the differences are 0 and the content takes
  // the whole root.
  const UiRectangle frame = getFrame() ? getFrame()->contentRectToFrame(probe) : probe;
  position(probe.x - frame.x, probe.y - frame.y, root->getWidth() - (frame.w - probe.w),
           root->getHeight() - (frame.h - probe.h));
  // PLACEMENT_NONE keeps the position just worked out.
  show(PLACEMENT_NONE);
}

// Runs when the book reports a page turn, with the page's index in the message. The busy dialog is
// shown for the page of the program's own controls and hidden for the others, before the listener
// is told.
void GalleryWindow::onCmdPage(const UiMessage& message) {
  showBusyDialog(message.integer() == controls_page_);
  if (page_shown_) page_shown_(static_cast<int>(message.integer()));
}

// Turns the page from code. It updates the busy dialog itself and does not call page_shown_.
void GalleryWindow::turnTo(int page) {
  book_->setCurrent(page);
  showBusyDialog(page == controls_page_);
}

// Common handler of the samples. A sender that is a UiLabel, or derived from it, has its text
// shown in the status line; for another one, such as a slider, the cast gives null and the resting
// text is set.
void GalleryWindow::onCmdTool(const UiMessage& message) {
  auto* label = dynamic_cast<UiLabel*>(message.sender);
  status_->getStatusLine()->setNormalText(label ? u"Нажато: " + label->getText() : u"Готово");
}

// The dialog lives on the stack for the length of the modal run, and its button closes it by
// sending ID_ACCEPT to it. The result is passed on if a listener is set.
void GalleryWindow::onCmdAbout() {
  UiDialogBox about(this, u"О программе", nullptr, nullptr, DECOR_ALL, {}, UiPadding::all(12), 8,
                    12);
  // Made before the label, so that the row of buttons takes the bottom edge and the text fills the
  // rest.
  auto* buttons = new UiHorizontalFrame(&about, LAYOUT_SIDE_BOTTOM | LAYOUT_FILL_X);
  new UiButton(buttons, u"&Закрыть", nullptr, &about, UiDialogBox::ID_ACCEPT,
               kPush | BUTTON_DEFAULT | BUTTON_INITIAL | LAYOUT_RIGHT, {}, kButtonPadding);
  new UiLabel(&about, u"Галерея элементов\nВсе стандартные элементы в их состояниях.", nullptr,
              JUSTIFY_LEFT | LAYOUT_FILL);
  const int code = about.execute(PLACEMENT_OWNER);
  if (about_shown_) about_shown_(code);
}

// Adds a tab and its page. The book pairs each tab item with the frame made after it, so the two
// must be created in this order and nothing else put between them. titles_ grows by one per page,
// which keeps its indices equal to those of the book. The caller gets the inner row, where its
// boxes stand side by side, and not the bordered frame around it.
UiComposite* GalleryWindow::addPage(const UiString& title) {
  new UiTabItem(book_, title);
  titles_.push_back(title);
  auto* page = new UiTabFrame(book_, FRAME_RAISED | FRAME_THICK);
  return new UiHorizontalFrame(page, LAYOUT_FILL, {}, UiPadding::all(4), 8, 8);
}

// Push buttons and arrows on the left, check and radio buttons on the right, each kind also in its
// disabled state.
void GalleryWindow::fillButtons(UiComposite* page) {
  auto* left = new UiVerticalFrame(page, LAYOUT_FILL, {}, {}, 8, 8);
  UiGroupBox* push = AddBox(left, u"Кнопки");
  auto* row = new UiHorizontalFrame(push, LAYOUT_FILL_X, {}, {}, 6, 0);
  new UiButton(row, u"&Обычная", nullptr, this, ID_TOOL, kPush, {}, kButtonPadding);
  // Kept in a member because showOverScreen has to make this button the window's default again.
  default_button_ = new UiButton(row, u"&По умолчанию", nullptr, this, ID_TOOL,
                                 kPush | BUTTON_DEFAULT | BUTTON_INITIAL, {}, kButtonPadding);
  auto* off = new UiButton(row, u"Недоступна", nullptr, this, ID_TOOL, kPush, {}, kButtonPadding);
  off->disable();
  auto* row2 = new UiHorizontalFrame(push, LAYOUT_FILL_X, {}, {}, 6, 0);
  new UiButton(row2, u"Плоская", nullptr, this, ID_TOOL, BUTTON_TOOLBAR | FRAME_RAISED, {},
               kButtonPadding);
  // Without a frame it is lower than its neighbour: centred, the two texts stand on one line.
  new UiButton(row2, u"Ссылка", nullptr, this, ID_TOOL, BUTTON_LINK | LAYOUT_CENTER_Y, {},
               kButtonPadding);
  auto* menu = new UiMenuPane(this);
  new UiMenuCommand(menu, u"&Первый", nullptr, this, ID_TOOL);
  new UiMenuCommand(menu, u"&Второй", nullptr, this, ID_TOOL);
  // Its size leaves a text out: the arrow alone, as in a combo box.
  new UiLabel(row2, u"Меню:", nullptr, LAYOUT_CENTER_Y);
  // The empty text leaves the arrow alone on the button; the label before it says what it is.
  new UiMenuButton(row2, {}, nullptr, menu,
                   kPush | MENUBUTTON_DOWN | MENUBUTTON_THEMED | LAYOUT_CENTER_Y, {},
                   UiPadding::all(5));

  UiGroupBox* arrows = AddBox(left, u"Стрелки", LAYOUT_FILL_Y);
  auto* row3 = new UiHorizontalFrame(arrows, LAYOUT_FILL_X, {}, {}, 6, 0);
  // One arrow for each direction, held at 20 by 20 pixels by the two LAYOUT_FIX flags, without
  // which the size given would not bind.
  for (const uint32_t direction : {ARROW_UP, ARROW_DOWN, ARROW_LEFT, ARROW_RIGHT}) {
    new UiArrowButton(row3, this, ID_TOOL,
                      FRAME_RAISED | FRAME_THICK | direction | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT,
                      {0, 0, 20, 20});
  }
  // Repeats the right arrow, so that the enabled and disabled forms can be compared next to each
  // other.
  auto* dead = new UiArrowButton(
      row3, this, ID_TOOL,
      FRAME_RAISED | FRAME_THICK | ARROW_RIGHT | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT,
      {0, 0, 20, 20});
  dead->disable();

  auto* right = new UiVerticalFrame(page, LAYOUT_FILL, {}, {}, 8, 8);
  UiGroupBox* checks = AddBox(right, u"Флажки");
  auto* on = new UiCheckButton(checks, u"&Включён", this, ID_TOOL);
  on->setCheck(CHECK_ON);
  new UiCheckButton(checks, u"В&ыключен", this, ID_TOOL);
  // The third state, neither on nor off, is set from code.
  auto* maybe = new UiCheckButton(checks, u"&Неопределённый", this, ID_TOOL);
  maybe->setCheck(CHECK_MAYBE);
  auto* grey = new UiCheckButton(checks, u"Недоступен", this, ID_TOOL);
  // Checked before it is disabled, to show how a mark looks when greyed.
  grey->setCheck(CHECK_ON);
  grey->disable();

  UiGroupBox* radios = AddBox(right, u"Переключатели", LAYOUT_FILL_Y);
  auto* first = new UiRadioButton(radios, u"&Сжатие быстрое", this, ID_TOOL);
  first->setCheck(CHECK_ON);
  new UiRadioButton(radios, u"Сжатие &сильное", this, ID_TOOL);
  auto* none = new UiRadioButton(radios, u"Без сжатия", this, ID_TOOL);
  none->disable();
}

// Input fields on the left and labels on the right. The right column is created first and sent to
// its side by LAYOUT_SIDE_RIGHT, so the order of creation is not the order seen from left to
// right.
void GalleryWindow::fillFields(UiComposite* page) {
  auto* right = new UiVerticalFrame(page, LAYOUT_FILL | LAYOUT_SIDE_RIGHT, {}, {}, 8, 8);
  auto* left = new UiVerticalFrame(page, LAYOUT_FILL, {}, {}, 8, 8);
  UiGroupBox* labels = AddBox(right, u"Надписи", LAYOUT_FILL_Y);
  new UiLabel(labels, u"Простая надпись");
  new UiLabel(labels, u"&Горячая клавиша и &&");
  // The fixed width of 220 is less than the path needs, which is what makes LABEL_PATH_ELLIPSIS
  // visible.
  auto* path = new UiLabel(labels, u"/mnt/архив/резервные копии/понедельник/диск C.svb", nullptr,
                           JUSTIFY_LEFT | LAYOUT_FIX_WIDTH, {0, 0, 220, 0});
  path->setLabelStyle(LABEL_SINGLE_LINE | LABEL_PATH_ELLIPSIS);
  auto* off = new UiLabel(labels, u"Недоступная надпись");
  off->disable();
  new UiLabel(labels, u"Две строки:\nвторая строка", nullptr, JUSTIFY_LEFT);

  UiGroupBox* fields = AddBox(left, u"Поля ввода", LAYOUT_FILL_Y);
  // Two columns filled row by row, so what follows must come in pairs, a label and then its field.
  // A single child too many would shift the rows after it.
  auto* grid = new UiMatrix(fields, 2, MATRIX_BY_COLUMNS | LAYOUT_FILL_X, {}, {}, 6, 4);
  // Adds one row and returns the field, which lets the caller go on to change it, as the disabled
  // one does. `style` is added to the common border; 0 gives a plain field.
  const auto add_field = [&](const UiString& label, const UiString& text, uint32_t style) {
    new UiLabel(grid, label, nullptr, LAYOUT_CENTER_Y);
    auto* field = new UiTextField(grid, 18, this, ID_TOOL, FRAME_SUNKEN | FRAME_THICK | style);
    field->setText(text);
    return field;
  };
  add_field(u"&Имя:", u"Резервная копия", 0);
  add_field(u"П&ароль:", u"секрет", TEXTFIELD_PASSWORD);
  add_field(u"&Число:", u"1024", TEXTFIELD_INTEGER_INPUT | JUSTIFY_RIGHT);
  add_field(u"Только &чтение:", u"Не изменить", TEXTFIELD_READ_ONLY);
  add_field(u"Недоступно:", u"Серый текст", 0)->disable();
  new UiLabel(grid, u"С&чётчик:", nullptr, LAYOUT_CENTER_Y);
  // With the fields' padding its text stands where theirs does, clear of the arrows.
  auto* count = new UiSpinner(grid, 8, this, ID_TOOL, FRAME_SUNKEN | FRAME_THICK | SPIN_NO_MAX, {},
                              UiTextField::kDefaultPadding);
  // Starts at 2500 and moves by 100, so the first click gives 2600 or 2400. SPIN_NO_MAX leaves the
  // upward direction open.
  count->setValue(2500);
  count->setIncrement(100);
  new UiLabel(grid, u"&Файловая система:", nullptr, LAYOUT_CENTER_Y);
  // COMBOBOX_STATIC lets the user pick from the list but not type; the second combo box below
  // leaves the flag out and accepts text.
  auto* chooser = new UiComboBox(grid, 14, 5, this, ID_TOOL,
                                 FRAME_SUNKEN | FRAME_THICK | COMBOBOX_STATIC | LAYOUT_FILL_X);
  for (const char16_t* name : {u"FAT32", u"NTFS", u"ext2", u"ext3", u"Не форматировать"}) {
    chooser->appendItem(name);
  }
  // Items count from 0, so this selects NTFS.
  chooser->setCurrentItem(1);
  new UiLabel(grid, u"&Метка тома:", nullptr, LAYOUT_CENTER_Y);
  auto* history =
      new UiComboBox(grid, 14, 5, this, ID_TOOL,
                     FRAME_SUNKEN | FRAME_THICK | COMBOBOX_INSERT_FIRST | LAYOUT_FILL_X);
  for (const char16_t* name : {u"Система", u"Данные", u"Архивы"}) history->appendItem(name);
  // The text is not one of the three items, which shows that the field and its list are
  // independent.
  history->setText(u"Новый том");
  new UiLabel(grid, u"Недоступен:", nullptr, LAYOUT_CENTER_Y);
  // The cyclic spinner appears in its disabled state only.
  auto* grey = new UiSpinner(grid, 8, this, ID_TOOL, FRAME_SUNKEN | FRAME_THICK | SPIN_CYCLIC, {},
                             UiTextField::kDefaultPadding);
  grey->setValue(7);
  grey->disable();
}

// A table header above two lists with different ways of selecting.
void GalleryWindow::fillLists(UiComposite* page) {
  auto* right = new UiVerticalFrame(page, LAYOUT_FILL, {}, {}, 8, 8);
  UiGroupBox* header_box = AddBox(right, u"Заголовок таблицы");
  auto* header = new UiHeader(header_box, this, ID_TOOL,
                              HEADER_BUTTON | HEADER_TRACKING | FRAME_RAISED | LAYOUT_FILL_X);
  // Each item is handed over with its ownership; the last number is the column's width in pixels.
  header->appendItem(std::make_unique<UiHeaderItem>(u"Имя", nullptr, 120));
  header->appendItem(std::make_unique<UiHeaderItem>(u"Размер", nullptr, 70));
  header->appendItem(std::make_unique<UiHeaderItem>(u"Изменён", nullptr, 90));
  // Sorted by name, and the way the other column would sort.
  header->setArrowDir(0, UiSortArrow::kUp);
  header->setArrowDir(2, UiSortArrow::kDown);

  UiGroupBox* lists = AddBox(right, u"Списки", LAYOUT_FILL_Y);
  auto* pair = new UiHorizontalFrame(lists, LAYOUT_FILL, {}, {}, 8, 0);
  // Adds a framed list with the same eleven items and returns it. The sunken border comes from the
  // packer around the list, since the list is made without one.
  const auto add_list = [&](uint32_t mode) {
    auto* frame = new UiPacker(pair, FRAME_SUNKEN | FRAME_THICK | LAYOUT_FILL);
    auto* list = new UiList(frame, 0, this, ID_TOOL, mode | LAYOUT_FILL);
    for (const char16_t* name :
         {u"Диск 1: 500 ГБ", u"Диск 2: 1 ТБ", u"Раздел C:", u"Раздел D:", u"Архив за понедельник",
          u"Архив за вторник", u"Журнал", u"Съёмный диск", u"Сеть", u"Облако", u"Корзина"}) {
      list->appendItem(name);
    }
    return list;
  };
  UiList* several = add_list(LIST_EXTENDED_SELECT);
  // Selects two neighbours, items 1 and 2, which are the second disk and the partition C:. Item 4,
  // disabled below, is the Monday archive.
  several->selectItem(1);
  several->selectItem(2);
  several->disableItem(4);
  several->setCurrentItem(2);
  UiList* one = add_list(LIST_BROWSE_SELECT);
  // Adds disks 3 to 12, ten more items, which makes 21 and gives the list plenty to scroll
  // through. The first list keeps its eleven.
  for (int disk = 3; disk <= 12; ++disk) {
    one->appendItem(u"Диск " + UiString::fromInt(disk));
  }
  one->setCurrentItem(0);
}

// Sliders, progress bars and scroll bars, lying and standing. Where a sample needs its own range
// or total, that is set before the value, so the value is read on the scale meant for it.
void GalleryWindow::fillRanges(UiComposite* page) {
  auto* left = new UiVerticalFrame(page, LAYOUT_FILL, {}, {}, 8, 8);
  UiGroupBox* sliders = AddBox(left, u"Ползунки");
  auto* up = new UiSlider(
      sliders, this, ID_TOOL,
      SLIDER_HORIZONTAL | SLIDER_ARROW_UP | SLIDER_TICKS_TOP | LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT,
      {0, 0, 0, 28});
  up->setRange(0, 10);
  // A mark at each whole step of 0 to 10; the slider starts on the fourth mark, at 3.
  up->setTickDelta(1);
  up->setValue(3);
  auto* plain = new UiSlider(sliders, this, ID_TOOL,
                             SLIDER_HORIZONTAL | LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT, {0, 0, 0, 24});
  plain->setRange(0, 100);
  plain->setValue(30);
  auto* ticks = new UiSlider(sliders, this, ID_TOOL,
                             SLIDER_HORIZONTAL | SLIDER_ARROW_DOWN | SLIDER_TICKS_BOTTOM |
                                 LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT,
                             {0, 0, 0, 28});
  ticks->setRange(0, 10);
  ticks->setTickDelta(1);
  ticks->setValue(7);
  auto* bar = new UiSlider(
      sliders, this, ID_TOOL,
      SLIDER_HORIZONTAL | SLIDER_INSIDE_BAR | LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT, {0, 0, 0, 24});
  bar->setValue(60);
  auto* grey = new UiSlider(sliders, this, ID_TOOL,
                            SLIDER_HORIZONTAL | LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT, {0, 0, 0, 24});
  grey->setValue(50);
  grey->disable();

  UiGroupBox* bars = AddBox(left, u"Индикаторы");
  // Adds a progress bar with a total of 100, so that `done` is also the percentage. The calls
  // below show empty, partly filled and full bars, and one without the number.
  const auto add_bar = [&](uint32_t style, uint32_t done) {
    auto* bar = new UiProgressBar(
        bars, nullptr, 0, FRAME_SUNKEN | FRAME_THICK | style | LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT,
        {0, 0, 0, 17});
    bar->setTotal(100);
    bar->setProgress(done);
    return bar;
  };
  add_bar(PROGRESSBAR_HORIZONTAL | PROGRESSBAR_PERCENTAGE, 0);
  add_bar(PROGRESSBAR_HORIZONTAL | PROGRESSBAR_PERCENTAGE, 45);
  add_bar(PROGRESSBAR_HORIZONTAL, 60);
  add_bar(PROGRESSBAR_HORIZONTAL | PROGRESSBAR_PERCENTAGE, 100);

  auto* right = new UiVerticalFrame(page, LAYOUT_FILL, {}, {}, 8, 8);
  UiGroupBox* upright = AddBox(right, u"Вертикальные", LAYOUT_FILL_Y);
  auto* column = new UiHorizontalFrame(upright, LAYOUT_FILL, {}, {}, 10, 0);
  auto* standing = new UiSlider(
      column, this, ID_TOOL,
      SLIDER_VERTICAL | SLIDER_ARROW_UP | SLIDER_TICKS_TOP | LAYOUT_FILL_Y | LAYOUT_FIX_WIDTH,
      {0, 0, 32, 0});
  standing->setRange(0, 5);
  standing->setTickDelta(1);
  standing->setValue(2);
  auto* column_bar = new UiSlider(
      column, this, ID_TOOL, SLIDER_VERTICAL | SLIDER_INSIDE_BAR | LAYOUT_FILL_Y | LAYOUT_FIX_WIDTH,
      {0, 0, 24, 0});
  column_bar->setValue(40);
  auto* tall = new UiProgressBar(column, nullptr, 0,
                                 FRAME_SUNKEN | FRAME_THICK | PROGRESSBAR_VERTICAL | LAYOUT_FILL_Y);
  tall->setTotal(100);
  tall->setProgress(70);
  auto* dial = new UiProgressBar(column, nullptr, 0,
                                 FRAME_SUNKEN | PROGRESSBAR_DIAL | PROGRESSBAR_PERCENTAGE |
                                     LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT,
                                 {0, 0, 64, 64});
  dial->setTotal(100);
  dial->setProgress(60);
  auto* scroll = new UiScrollbar(column, this, ID_TOOL, SCROLLBAR_VERTICAL | LAYOUT_FILL_Y);
  // With a range of 1000 and a page of 200, the visible part is a fifth of the whole; it starts at
  // 300, so it covers 300 to 500.
  scroll->setRange(1000);
  scroll->setPage(200);
  scroll->setPosition(300);

  UiGroupBox* across = AddBox(right, u"Полоса прокрутки");
  auto* flat = new UiScrollbar(across, this, ID_TOOL, SCROLLBAR_HORIZONTAL | LAYOUT_FILL_X);
  flat->setRange(100);
  flat->setPage(10);
  flat->setPosition(40);
}

// Frame styles and separators on the left, a splitter and a switcher on the right.
void GalleryWindow::fillFrames(UiComposite* page) {
  auto* left = new UiVerticalFrame(page, LAYOUT_FILL, {}, {}, 8, 8);
  UiGroupBox* frames = AddBox(left, u"Рамки");
  // Three columns for six styles give two rows; a seventh style would start a third.
  auto* grid = new UiMatrix(frames, 3, MATRIX_BY_COLUMNS | LAYOUT_FILL_X, {}, {}, 8, 8);
  const std::pair<const char16_t*, uint32_t> styles[] = {
      {u"Выпуклая", FRAME_RAISED | FRAME_THICK},
      {u"Вдавленная", FRAME_SUNKEN | FRAME_THICK},
      {u"Тонкая", FRAME_SUNKEN},
      {u"Желобок", FRAME_GROOVE},
      {u"Гребень", FRAME_RIDGE},
      {u"Линия", FRAME_LINE},
  };
  // The frame is passed as part of the label's own options, so each label shows the border that it
  // names.
  for (const auto& [name, style] : styles) {
    new UiLabel(grid, name, nullptr, style | JUSTIFY_LEFT | LAYOUT_FILL_COLUMN, {},
                UiPadding::all(6));
  }

  UiGroupBox* lines = AddBox(left, u"Разделители", LAYOUT_FILL_Y);
  new UiLabel(lines, u"Над желобком");
  new UiHorizontalSeparator(lines, SEPARATOR_GROOVE | LAYOUT_FILL_X);
  new UiLabel(lines, u"Над гребнем");
  new UiHorizontalSeparator(lines, SEPARATOR_RIDGE | LAYOUT_FILL_X);
  new UiLabel(lines, u"Над линией");
  new UiHorizontalSeparator(lines, SEPARATOR_LINE | LAYOUT_FILL_X);

  auto* right = new UiVerticalFrame(page, LAYOUT_FILL, {}, {}, 8, 8);
  UiGroupBox* split = AddBox(right, u"Разделитель окна", LAYOUT_FILL_Y);
  // The two labels are the splitter's panes, in order of creation, and start with a width of 120
  // each.
  auto* splitter = new UiSplitter(split, SPLITTER_HORIZONTAL | LAYOUT_FILL);
  new UiLabel(splitter, u"Левая часть", nullptr, FRAME_SUNKEN | LAYOUT_FILL, {0, 0, 120, 60});
  new UiLabel(splitter, u"Правая часть", nullptr, FRAME_SUNKEN | LAYOUT_FILL, {0, 0, 120, 60});

  UiGroupBox* switcher_box = AddBox(right, u"Листание");
  auto* switcher = new UiSwitcher(switcher_box, LAYOUT_FILL_X | FRAME_SUNKEN);
  // Sends its command straight to the switcher: the first identifier plus 1 opens the second
  // sheet. The button is a child of the box beside the switcher, because as a child of the
  // switcher it would itself be one of the sheets. The sheets are made after it, which does no
  // harm, since the command is sent on a click.
  new UiButton(switcher_box, u"&Второй лист", nullptr, switcher, UiSwitcher::ID_OPEN_FIRST + 1,
               kPush, {}, kButtonPadding);
  new UiLabel(switcher, u"Первый лист", nullptr, LAYOUT_FILL);
  new UiLabel(switcher, u"Второй лист", nullptr, LAYOUT_FILL);
  switcher->setCurrent(0);
}

// Shows the same tree twice, once with lines and a single selection, once with check boxes and
// several items selected.
void GalleryWindow::fillTrees(UiComposite* page) {
  // Builds a framed tree with the common items and returns it. An item added under nullptr stands
  // at the top level; others go under the item given.
  const auto add_tree = [&](const UiString& title, uint32_t options) {
    UiGroupBox* box = AddBox(page, title, LAYOUT_FILL_Y);
    auto* frame = new UiPacker(box, FRAME_SUNKEN | FRAME_THICK | LAYOUT_FILL);
    auto* tree = new UiTreeList(frame, 0, this, ID_TOOL, options | LAYOUT_FILL);
    UiTreeItem* computer = tree->addItemLast(nullptr, u"Компьютер");
    UiTreeItem* first = tree->addItemLast(computer, u"Диск 1 (500 ГБ)");
    UiTreeItem* system = tree->addItemLast(first, u"C: Система");
    UiTreeItem* data = tree->addItemLast(first, u"D: Данные");
    UiTreeItem* second = tree->addItemLast(computer, u"Диск 2 (1 ТБ)");
    UiTreeItem* archive = tree->addItemLast(second, u"E: Архивы");
    UiTreeItem* unused = tree->addItemLast(second, u"Свободное место");
    UiTreeItem* network = tree->addItemLast(nullptr, u"Сеть");
    // Its children are still being fetched.
    tree->removeItem(tree->addItemLast(network, u"…"));
    // Marks the item as one whose children are on their way; its placeholder child has just been
    // added and removed again.
    network->setBusy(true);
    tree->addItemLast(nullptr, u"Съёмные диски")->setEnabled(false);
    // Given no item, it opens the tree from the top, so this has to come after the items are
    // added.
    tree->expandBranch(nullptr);
    // The values 1, 0 and 2 show the three check states. They are set in both trees, though only
    // the second asks for TREELIST_CHECKBOXES.
    system->setCheck(1);
    data->setCheck(0);
    archive->setCheck(2);
    unused->setCheck(1);
    // Locked after its state is set, to show a mark that the user cannot change.
    unused->setCheckLocked(true);
    return tree;
  };
  UiTreeList* lines = add_tree(u"Линии и кнопки", TREELIST_BROWSESELECT | TREELIST_SHOWS_LINES |
                                                      TREELIST_SHOWS_BOXES | TREELIST_ROOT_BOXES);
  // The first child of the first top-level item: disk 1 under the computer.
  lines->setCurrentItem(lines->getFirstItem()->getFirst());
  UiTreeList* checks =
      add_tree(u"Флажки, выбор нескольких",
               TREELIST_EXTENDEDSELECT | TREELIST_SHOWS_BOXES | TREELIST_CHECKBOXES);
  // The last child of the computer is disk 2, and its first child is the archive partition.
  // Selecting both shows a selection that spans two levels.
  UiTreeItem* second = checks->getFirstItem()->getLast();
  checks->selectItem(second);
  checks->selectItem(second->getFirst());
}

// Sample colours and a colour picker on the left, the full selector beside them.
void GalleryWindow::fillColors(UiComposite* page) {
  auto* wells =
      new UiGroupBox(page, u"Образцы", FRAME_GROOVE | LAYOUT_FILL_Y, {}, kBoxPadding, 6, 6);
  // The fourth argument of uiRgb is the opacity: 128 of 255 is about half, and 0 shows nothing of
  // the colour. The first entry leaves it out and is solid.
  const std::pair<const char16_t*, UiColor> swatches[] = {
      {u"Сплошной цвет", uiRgb(49, 106, 197)},
      {u"Наполовину прозрачный", uiRgb(200, 0, 100, 128)},
      {u"Совсем прозрачный", uiRgb(0, 160, 0, 0)},
  };
  for (const auto& [name, color] : swatches) {
    auto* well =
        new UiColorWell(wells, color, this, ID_TOOL,
                        FRAME_NORMAL | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT, {0, 0, 50, 30});
    // A well has no text of its own, so its name is given as a tip.
    well->setTipText(name);
  }
  new UiPicker(wells, u"&Пипетка", nullptr, this, ID_TOOL, kPush, {}, kButtonPadding);

  UiGroupBox* chooser = AddBox(page, u"Выбор цвета", LAYOUT_FILL_Y);
  auto* selector = new UiColorSelector(chooser, this, ID_TOOL, LAYOUT_FILL);
  // Starts with an opacity of 200 of 255, about 78 percent, so that the selector's opacity part
  // has something to show.
  selector->setRGBA(uiRgb(49, 106, 197, 200));
}

// Child windows inside a page. Bounds are x, y, width and height within the client area, chosen so
// that some windows overlap.
void GalleryWindow::fillWindows(UiComposite* page) {
  auto* client = new UiMDIClient(page, FRAME_SUNKEN | LAYOUT_FILL);
  // Adds a child window filled by one label and returns it, so that one of them can be brought to
  // the front.
  const auto add_frame = [&](const UiString& title, uint32_t options, const UiRectangle& bounds,
                             const UiString& text) {
    auto* frame = new UiMDIChild(client, title, nullptr, nullptr, options, bounds);
    new UiLabel(frame, text, nullptr, JUSTIFY_LEFT | LAYOUT_FILL, {}, UiPadding::all(8));
    return frame;
  };
  add_frame(u"Архив за понедельник", 0, {12, 12, 300, 150},
            u"Создан: 28 декабря, 15:35\nРазмер: 48,2 ГБ\nПроверен: без ошибок");
  add_frame(u"Свойства", MDI_NORMAL_FONT, {330, 20, 200, 120}, u"Малый заголовок\nи малые кнопки");
  // Spans 150 to 470 across and 120 to 250 down, and so covers the lower right part of the first
  // window, which reaches 312 and 162. Its title is longer than 320 pixels can hold.
  UiMDIChild* front = add_frame(u"Очень длинное название окна, которое не помещается в заголовок",
                                0, {150, 120, 320, 130}, u"Заголовок кончается многоточием.");
  add_frame(u"Свёрнутое окно", MDI_MINIMIZED, {12, 262, 160, 0}, {});
  // Comes after all the windows are made, so that the long-titled one ends up active although the
  // minimized one was added later.
  client->setActiveChild(front, false);
}

// One editor for changing text with word wrap, and one for reading only, without it.
void GalleryWindow::fillTexts(UiComposite* page) {
  // Narrow editors leave room to share, so that the second box keeps the width of its title at
  // 640 pixels too.
  const auto add_editor = [&](const UiString& title, uint32_t options, const UiString& text,
                              int columns) {
    UiGroupBox* box = AddBox(page, title, LAYOUT_FILL_Y);
    auto* frame = new UiPacker(box, FRAME_SUNKEN | FRAME_THICK | LAYOUT_FILL);
    auto* editor = new UiText(frame, this, ID_TOOL, options | LAYOUT_FILL);
    // Sets the width the editor asks for in characters, 20 for the first and 12 for the second;
    // LAYOUT_FILL then lets both grow into the room left.
    editor->setVisibleColumns(columns);
    editor->setText(text);
    return editor;
  };
  UiText* notes =
      add_editor(u"Правка с переносом слов", TEXT_WORDWRAP | TEXT_AUTOINDENT,
                 u"Резервная копия диска C: создана 28 декабря в 15:35.\n"
                 u"Проверка архива прошла без ошибок: 12\u00a0345 файлов, 48,2\u00a0ГБ.\n\n"
                 u"Следующая копия будет добавочной; полная копия — раз в неделю, по воскресеньям.",
                 20);
  // Selects the first 16 characters, the two opening words with the space after each: 9 + 1 + 5 +
  // 1. The cursor is put at 16, the end of the selection.
  notes->setSelection(0, 16);
  notes->setCursorPos(16);
  add_editor(u"Только чтение, без переноса", TEXT_READONLY,
             u"[Журнал]\n15:35:02  Начато: резервное копирование\n"
             u"15:41:17  Записано 48,2 ГБ в «архив-2026-12-28.svb»\n"
             u"15:44:50  Проверка: успешно\n15:44:51  Завершено",
             12);
}

namespace {

// One paragraph a family of tags.
constexpr char16_t kMarkupSample[] =
    u"<cml:text>\n"
    u"<style name=td class=head bgcolor=#dce6f4 font-weight=bold/>"
    u"<p><b>Стили:</b> <b>жирный</b>, <i>курсив</i>, <u>подчёркнутый</u>, "
    u"<shadow>с тенью</shadow>, <nobr>текст без переноса</nobr>.</p>\n"
    u"<p><b>Цвета:</b> <textcolor value=selbackcolor>по имени</textcolor>, "
    u"<textcolor value=#C00000>через «#»</textcolor> и "
    u"<textcolor value=0x008000>через «0x»</textcolor>.</p>\n"
    u"<p><b>Отступ и табуляция:</b>\n<indent value=4>строка с отступом в четыре знака</indent>\n"
    u"<tabpoint value=10>Диск\tC:\nРазмер\t48 ГБ</tabpoint></p>\n"
    u"<p><b>Ссылки:</b> <a href='#table'>к таблице</a> и <a style=flat href='flat'>плоская "
    u"ссылка</a>.</p>\n"
    u"<p><b>Таблица:</b><anchor id=table/>\n"
    u"<table width=100% cellspacing=1 cellpadding=2 bgcolor=#8090a8>"
    u"<tr><td class=head colspan=2>Раздел на две колонки</td>"
    u"<td class=head rowspan=2>На две строки</td></tr>"
    u"<tr><td bgcolor=#ffffff>Диск C:</td><td bgcolor=#ffffff>48 ГБ</td></tr>"
    u"</table></p>\n"
    u"<p><b>Картинка и значок:</b> <img src=gallery_disk.png/> диск, "
    u"<icon src=gallery_folder.png/> папка.</p>\n"
    u"<p><b>Линии:</b><hr/><hr type=gradient height=4/>"
    u"<hr type=cyclegradient height=4 color=#3060c0/><hr type=sunken/></p>\n"
    u"<b>Отступ по вертикали:</b><vpad height=6/>"
    u"<p><b>Кнопка:</b> <control standard=button title='Проверить' verb='check'/></p>"
    u"</cml:text>";

}  // namespace

// Shows one markup text in a wide view and again in a narrow one, where the same paragraphs and
// table have to wrap, and a short read-only text below.
void GalleryWindow::fillMarkup(UiComposite* page) {
  // Adds a framed view in a box of its own; `hints` decide how the box shares the page's width.
  const auto add_view = [&](const UiString& title, uint32_t hints, uint32_t options,
                            const UiString& text) {
    UiGroupBox* box = AddBox(page, title, LAYOUT_FILL_Y | hints);
    auto* frame = new UiPacker(box, FRAME_SUNKEN | FRAME_THICK | LAYOUT_FILL);
    auto* view = new CvTextView(frame, this, ID_TOOL, options | LAYOUT_FILL);
    view->setText(text);
    return view;
  };
  add_view(u"Все виды разметки", LAYOUT_FILL_X, TEXTVIEW_BASE_COLOR, kMarkupSample);
  auto* side = new UiVerticalFrame(page, LAYOUT_FILL_Y, {}, {}, 8, 8);
  // Like add_view, but for the side column, whose boxes are held at 200 pixels; setWidth gives the
  // width that LAYOUT_FIX_WIDTH then keeps.
  const auto add_side = [&](const UiString& title, uint32_t options, const UiString& text) {
    UiGroupBox* box = AddBox(side, title, LAYOUT_FILL_Y | LAYOUT_FIX_WIDTH);
    box->setWidth(200);
    auto* frame = new UiPacker(box, FRAME_SUNKEN | FRAME_THICK | LAYOUT_FILL);
    auto* view = new CvTextView(frame, this, ID_TOOL, options | LAYOUT_FILL);
    view->setText(text);
  };
  add_side(u"Узкая", TEXTVIEW_BASE_COLOR, kMarkupSample);
  // The link "#end" leads to the anchor with that id in the last line, so following it needs
  // nothing outside this text.
  add_side(u"Только чтение", TEXTVIEW_READ_ONLY,
           u"Выделять этот текст нельзя, но <a href='#end'>ссылка</a> открывается.\n\n"
           u"<anchor id=end>Конец текста.</anchor>");
}
