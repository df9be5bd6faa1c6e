// The sample wizard of the dialogs page: a welcome page, a page of choices, a file page, a password
// page, a nested wizard of two pages, a page holding a property sheet with a wizard entry, and a
// last page that lists what was chosen.
#include "sample_wizard.h"

#include <memory>

#include "framework/text/markup_literal.h"
#include "gui/browser/file_browser.h"
#include "gui/browser/file_selector.h"
#include "gui/richtext/text_view.h"
#include "gui/toolkit/composite.h"
#include "gui/wizard/file_page.h"
#include "gui/wizard/page_items.h"
#include "gui/wizard/page_subitems.h"
#include "gui/wizard/password_page.h"
#include "gui/wizard/property_subwizard.h"
#include "gui/wizard/wizard_dialog.h"
#include "gui/wizard/wizard_page.h"

namespace {

// Runs a modal wizard whose items are given pointers to the fields of one SampleValues, which
// lives on the stack of RunSampleWizard. The pages are added in order before execute, and one of
// them wraps a second, embedded wizard with its own pages. SummaryPage and SampleFilePage are
// named to the wizard by their metaClass, so they reach the same values through g_values instead.
// The file page stores its name there when the user moves on, and the last page turns the values
// into markup each time it is entered.
struct SampleValues {
  int32_t kind = 2;
  UiString name = u"Архив 1";
  int32_t verify = 1;
  int32_t level = 3;
  CvPasswordRecord password;
  UiString comment;
  UiString place = u"D:\\Архивы";
  int32_t split = 0;
  UiString file;
};

// Set only while RunSampleWizard runs and null otherwise. There is a single slot, so two runs must
// not overlap.
SampleValues* g_values = nullptr;

// Text that the user can edit passes through here before it joins the markup built in onEntered,
// where an angle bracket would otherwise be read as the start of a tag.
UiString Quoted(const UiString& text) { return UiString(Processor::MarkupLiteral(text.unicode())); }

// The last page: what the variables hold.
class SummaryPage : public CvWizardPage {
  UI_CLASS(SummaryPage);

 public:
  bool setup(const CvWizardPageSetup& setup) override {
    if (!CvWizardPage::setup(setup)) return false;
    // The view starts empty because the values can still change until the page is entered;
    // onEntered fills it.
    view_ = new CvTextView(setup.frame, nullptr, 0, TEXTVIEW_BASE_COLOR | LAYOUT_FILL);
    return true;
  }
  // Rebuilds the whole text on every entry, so a value changed after going back shows up on
  // return. It reads g_values without a null check and so relies on running inside execute.
  void onEntered() override {
    const SampleValues& v = *g_values;
    UiString text = u"<bold>Выбрано:</bold><endl/>Тип архива: ";
    // The type appears as its number, not its label: the initial value gives 2, the radio for
    // partitions.
    text += UiString::fromInt(v.kind);
    text += u"<endl/>Имя: ";
    text += Quoted(v.name);
    text += u"<endl/>Проверить: ";
    text += v.verify ? u"да" : u"нет";
    text += u"<endl/>Сжатие: ";
    text += UiString::fromInt(v.level);
    text += u"<endl/>Пароль: ";
    // Tells only whether a password was set, never the password itself.
    text += v.password.password.empty() ? u"нет" : u"задан";
    text += u"<endl/>Вопрос: ";
    text += Quoted(v.password.question);
    text += u"<endl/>Комментарий: ";
    text += Quoted(v.comment);
    text += u"<endl/>Место: ";
    text += Quoted(v.place);
    text += u"<endl/>Файл: ";
    text += Quoted(v.file);
    text += u"<endl/>Делить на части: ";
    text += v.split ? u"да" : u"нет";
    view_->setText(text);
  }

 private:
  CvTextView* view_ = nullptr;
};

// The file page: the archive's file, which the summary lists.
class SampleFilePage : public CvWizardFilePage {
  UI_CLASS(SampleFilePage);

 public:
  bool onNext() override {
    // Without disks there is no place for the file, and the sample goes on without one.
    if (!HasDrives()) return true;
    // The base page can refuse the step. The name is read only after it agrees, so a refused
    // choice leaves the stored one as it was.
    if (!CvWizardFilePage::onNext()) return false;
    if (g_values) g_values->file = selector()->getFileName();
    return true;
  }
  std::unique_ptr<CvBrowserItem> createDefaultItem(std::unique_ptr<CvBrowserItem> item) override {
    return selector()->baseCreateDefaultItem(std::move(item));
  }

 private:
  // A missing start directory, a missing iterator and an empty listing all count as having no
  // drives.
  bool HasDrives() {
    std::unique_ptr<i_dir> drives = selector()->browser()->getStartDirectory();
    std::unique_ptr<i_dir::iterator> first = drives ? drives->CreateIterator() : nullptr;
    return first && first->ok();
  }
};
UI_DEFINE_CLASS(SummaryPage, CvWizardPage);
UI_DEFINE_CLASS(SampleFilePage, CvWizardFilePage);

class SampleWizard : public CvWizardDialog {
 public:
  explicit SampleWizard(UiWindow* owner)
      : CvWizardDialog(
            owner, u"Пример мастера", nullptr, nullptr, nullptr, {}, {}, 0,
            WIZARD_BACK | WIZARD_NEXT | WIZARD_CANCEL | WIZARD_HELP | DECOR_TITLE | DECOR_CLOSE,
            {10, 10, 560, 440}) {}
};

// Fills only what the pages have in common; the caller sets the root item, kind or flags before
// handing the record to addPage.
CvWizardPageRecord Page(int id, const UiString& title, const UiString& description) {
  CvWizardPageRecord record;
  record.id = id;
  record.title = title;
  record.description = description;
  return record;
}

}  // namespace

int RunSampleWizard(UiWindow* owner) {
  // Declared before both wizards and so destroyed after them, which keeps the field pointers held
  // by their items valid.
  SampleValues values;
  g_values = &values;
  SampleWizard wizard(owner);
  auto nested = std::make_unique<CvWizardDialog>(&wizard, UiString(), nullptr, nullptr, nullptr,
                                                 UiString(), UiString(), 0, WIZARD_EMBEDDED);

  CvWizardPageRecord welcome = Page(0, {}, {});
  welcome.flags = PAGE_WELCOME;
  auto* intro = new CvWizardVerticalItem(nullptr, nullptr, UiString());
  intro->addSubitem(new CvWizardTextView(
      u"<bold>Вас приветствует мастер</bold><endl/><endl/>Он покажет страницы каждого вида.",
      LAYOUT_FILL));
  welcome.rootItem = intro;
  wizard.addPage(welcome);

  CvWizardPageRecord choices = Page(1, u"Параметры архива", u"Выберите тип архива и его имя.");
  // The radio numbers 1 to 3 are the values that kind can take, so its initial 2 matches the
  // second radio.
  auto* group = new CvWizardChooseItem(nullptr, &values.kind, u"Тип архива");
  group->addSubitem(new CvWizardRadio(1, u"Весь диск", u"Архив всех разделов диска.", 0, nullptr));
  group->addSubitem(new CvWizardRadio(2, u"Разделы", u"Архив выбранных разделов.", 0, nullptr));
  group->addSubitem(new CvWizardRadio(3, u"Файлы", u"Архив выбранных файлов и папок.", 0, nullptr));
  // This item and the fields below are tied to the group through their first constructor argument,
  // not through addSubitem, so the group alone serves as the root.
  auto* about = new CvWizardVerticalItem(group, &values.kind, UiString());
  about->addSubitem(new CvWizardDescription(group, nullptr, FRAME_GROOVE | LAYOUT_FILL_X));
  auto* fields = new CvWizardVerticalItem(about, nullptr, UiString());
  fields->addSubitem(new CvWizardTextField(&values.name, 24, u"Имя архива:", FRAME_SUNKEN));
  fields->addSubitem(
      new CvWizardCheck(1, u"Проверить архив после создания", {}, 0, &values.verify));
  // Level starts at 3 on a scale that ends at 9.
  auto* slider = new CvWizardSlider(2, u"Степень сжатия:", {}, LAYOUT_FILL_X, &values.level);
  slider->maximum = 9;
  fields->addSubitem(slider);
  choices.rootItem = group;
  wizard.addPage(choices);

  CvWizardPageRecord file = Page(2, u"Файл архива", u"Укажите, куда записать архив.");
  // Passing the metaClass makes the page a SampleFilePage, whose onNext records the file name.
  CvWizardFilePage::initRecord(file, nullptr,
                               SELECTOR_TOOLBAR | SELECTOR_TYPE_FILTER | SELECTOR_PREVIEW |
                                   SELECTOR_CHECK_FILE | SELECTOR_CONFIRM_OVERWRITE |
                                   SELECTOR_NEW_NAME_BUTTON,
                               &SampleFilePage::metaClass);
  wizard.addPage(file);

  CvWizardPageRecord password = Page(3, u"Пароль", u"Защитите архив паролем.");
  CvPasswordPage::initRecord(password, &values.password,
                             PASSWORD_NEW | PASSWORD_QUESTION | PASSWORD_CHOICE);
  wizard.addPage(password);

  // The nested wizard numbers its pages from 0 again, apart from the ids of the outer one.
  CvWizardPageRecord inner0 = Page(0, u"Комментарий", u"Первая страница вложенного мастера.");
  auto* comment = new CvWizardVerticalItem(nullptr, nullptr, UiString());
  comment->addSubitem(new CvWizardTextField(&values.comment, 30, u"Комментарий:", FRAME_SUNKEN));
  inner0.rootItem = comment;
  nested->addPage(inner0);
  CvWizardPageRecord inner1 = Page(1, u"Место", u"Вторая страница вложенного мастера.");
  auto* place = new CvWizardVerticalItem(nullptr, nullptr, UiString());
  place->addSubitem(new CvWizardTextField(&values.place, 30, u"Папка:", FRAME_SUNKEN));
  inner1.rootItem = place;
  nested->addPage(inner1);
  CvWizardPageRecord sub = Page(4, {}, {});
  sub.kind = PAGE_KIND_SUBWIZARD;
  // A raw pointer: the unique_ptr above keeps ownership and must outlive the execute call.
  sub.subwizard = nested.get();
  wizard.addPage(sub);

  CvWizardPageRecord sheet = Page(5, u"Дополнительно", u"Параметры по шагам.");
  auto* holder = new CvWizardVerticalItem(nullptr, nullptr, UiString());
  holder->setOptions(LAYOUT_FILL);
  auto* view = new CvWizardPropertyViewItem(LAYOUT_FILL);
  CvWizardPropertyRecord entry;
  entry.treeText = u"Деление архива";
  entry.headerText = u"Деление архива на части";
  auto* split_item = new CvWizardVerticalItem(nullptr, nullptr, UiString());
  split_item->addSubitem(new CvWizardCheck(1, u"Делить на части по 4 ГБ", {}, 0, &values.split));
  // The check box belongs to the entry's own item tree, while the page's tree holds just the view
  // that lists the entry.
  entry.rootItem = split_item;
  view->addPropertyItem(new CvWizardPropertyItem(entry, nullptr));
  holder->addSubitem(view);
  sheet.rootItem = holder;
  wizard.addPage(sheet);

  CvWizardPageRecord last = Page(6, u"Итог", u"Мастер соберёт архив с этими параметрами.");
  last.kind = PAGE_KIND_CLASS;
  last.pageClass = &SummaryPage::metaClass;
  last.flags = PAGE_FINISH;
  wizard.addPage(last);

  const int result = wizard.execute(PLACEMENT_OWNER);
  // The values go out of scope on return, so the global must not keep their address.
  g_values = nullptr;
  return result;
}
