// The page of dialogs: a button for each message box, the error dialog, the pending-operations
// dialog and its question, an operation dialog, About, a help popup, a rich tooltip and a sample
// wizard.
#include <cstdio>

#include "framework/text/markup_literal.h"
#include "gallery.h"
#include "gui/application/application.h"
#include "gui/dialogs/about_dialog.h"
#include "gui/dialogs/error_dialog.h"
#include "gui/dialogs/help_popup.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/operation_dialog.h"
#include "gui/dialogs/pending_dialog.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/button.h"
#include "gui/widgets/group_box.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/mark_buttons.h"
#include "gui/widgets/matrix.h"
#include "gui/wizard/wizard_dialog.h"
#include "pictures/dialogs.h"
#include "sample_wizard.h"

namespace {

using R = MessageBoxRequest;

// A name from a disk, with what markup would take for its own.
const UiString kLabel = UiString(Processor::MarkupLiteral(u"<bold>Архив \uF800 2026"));

// Calls `action` when the loop next has nothing to do.
class WhenIdle : public UiObject {
 public:
  // Registers the object for a chore, which reaches onDefault as SEL_CHORE.
  WhenIdle(UiApp* app, std::function<void()> action) : action_(std::move(action)) {
    app->addChore(this, 1);
  }
  // Takes the chore message itself and reports other messages as not handled by returning 0.
  UiResult onDefault(const UiMessage& message) override {
    if (message.type() != SEL_CHORE) return 0;
    // Empties action_ before calling it, so the action runs at most once even if it starts a
    // nested event loop that delivers another chore. The temporary keeps the function and its
    // captures alive until the call returns.
    if (action_) std::exchange(action_, nullptr)();
    return 1;
  }

 private:
  std::function<void()> action_;
};

// Fills a request and shows it, returning the message box's answer. The labels are separated by
// tabs, one for each custom button asked for: case 4 passes three labels for kCustom1 to kCustom3.
// With no buttons given, the request carries 0.
intptr_t Box(UiWindow* owner, uint32_t flags, const UiString& text, uint32_t buttons = 0,
             const UiString& labels = {}) {
  MessageBoxRequest request;
  request.owner = owner;
  request.flags = flags;
  request.text = text;
  request.buttons = buttons;
  request.custom_labels = labels;
  request.key = u"gallery";
  return CvMessageBox::showMessage(request);
}

// Builds a text long enough to wrap over many lines: one sentence with the sample name in bold,
// then the same advice three times. The name comes from kLabel, whose own "<bold>" is a literal,
// so it does not open a second tag.
UiString LongText() {
  UiString text = u"Архив <bold>";
  text += kLabel;
  text += u"</bold> занимает больше места, чем осталось на выбранном диске. ";
  for (int i = 0; i < 3; ++i) {
    text +=
        u"Освободите место на диске, выберите другое расположение или разбейте архив на "
        u"несколько файлов, каждый из которых поместится на носитель. ";
  }
  return text;
}

// A dialog of the page: its button's label and how it opens.
struct Entry {
  // The stable name by which a dialog is picked from outside the page; openDialog also passes it
  // to snap.
  const char* name;
  // Null for an entry that gets no button and is reached by its index only.
  const char16_t* label;
};

// The position in this table is the dialog's number: fillDialogs adds it to ID_DIALOG, and
// openDialog switches on it with literal case numbers. A new entry in the middle would shift those
// after it, so the cases, and the 17 from which the wizard steps are counted, must be changed
// along with the table.
const Entry kEntries[] = {
    {"box-error", u"Ошибка"},
    {"box-information", u"Информация"},
    {"box-question", u"Вопрос"},
    {"box-warning", u"Предупреждение"},
    {"box-custom", u"Свои кнопки"},
    {"box-check", u"Больше не показывать"},
    {"box-countdown", u"Обратный отсчёт"},
    {"box-countdown-only", u"Только отсчёт"},
    {"box-long", u"Длинный текст"},
    {"error-dialog", u"Диалог ошибки"},
    {"error-dialog-details", u"Ошибка подробно"},
    {"pending", u"Выполнение операций"},
    {"pending-cancel", u"Отмена операций"},
    {"operation", u"Диалог операции"},
    {"about", u"О программе"},
    {"help-popup", u"Всплывающая справка"},
    {"tooltip", u"Подсказка"},
    {"wizard", u"Пример мастера"},
    // The sample wizard's later pages, for the screenshots.
    {"wizard-choices", nullptr},
    {"wizard-file", nullptr},
    {"wizard-password", nullptr},
    {"wizard-nested", nullptr},
    {"wizard-nested-2", nullptr},
    {"wizard-sheet", nullptr},
    {"wizard-summary", nullptr},
    // The file dialog of the page "Выбор файла".
    {"file-dialog", nullptr},
};

// The rich tooltip, which stays up for its picture without a window under the pointer that asks
// for it, until its time is over.
class StayingTip : public CvTooltip {
  UI_CLASS(StayingTip);

 public:
  using CvTooltip::CvTooltip;
  // Answers the update message as handled and does nothing else; the class map below routes
  // SEL_UPDATE here.
  UiResult onUpdate() { return 1; }
};

UI_DEFINE_CLASS(StayingTip, CvTooltip, on<&StayingTip::onUpdate>(SEL_UPDATE));

// Ends the innermost modal window after its picture is taken, and does nothing if there is none. A
// popup is told to unpost itself; another window has its modal loop stopped with the result 0 and
// is then hidden.
void CloseModal(UiApp& app) {
  UiWindow* modal = app.getModalWindow();
  if (!modal) return;
  if (modal->hasFlag(FLAG_POPUP)) {
    modal->handle(nullptr, uiSelector(SEL_COMMAND, ID_UNPOST));
  } else {
    app.stopModalFor(modal, 0);
    modal->hide();
  }
}

}  // namespace

// Lists the names in table order, those without a button included, so a name's position in the
// result is the index openDialog expects. The list is built on the first call and shared by later
// ones, which makes the returned reference lasting.
const std::vector<std::string>& GalleryWindow::dialogNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const Entry& entry : kEntries) all.push_back(entry.name);
    return all;
  }();
  return names;
}

// Fills a three-column grid with one button for each labelled entry. The index counts skipped
// entries too, so a button's identifier still leads back to its own row of the table.
void GalleryWindow::fillDialogs(UiComposite* page) {
  auto* box = new UiGroupBox(page, u"Окна сообщений и диалоги", FRAME_GROOVE | LAYOUT_FILL, {},
                             {8, 8, 6, 8}, 6, 6);
  auto* grid =
      new UiMatrix(box, 3, MATRIX_BY_COLUMNS | PACK_UNIFORM_WIDTH | LAYOUT_FILL_X, {}, {}, 8, 8);
  for (size_t index = 0; index < std::size(kEntries); ++index) {
    if (!kEntries[index].label) continue;
    new UiButton(grid, kEntries[index].label, nullptr, this, UiMessageId(ID_DIALOG + index),
                 FRAME_RAISED | FRAME_THICK | LAYOUT_FILL_X, {}, {8, 8, 3, 3});
  }
}

// Turns the button's identifier back into a table index: ID_DIALOG + 6 opens entry 6, the
// countdown.
void GalleryWindow::onCmdDialog(const UiMessage& message) {
  openDialog(int(message.id()) - ID_DIALOG);
}

// Asks with the request's default settings and passes the answer on, if somebody has asked to hear
// it.
void GalleryWindow::onCmdQuestion() {
  const intptr_t answer = MessageBoxRequest::show(this, R::kQuestion, u"Продолжить операцию?");
  if (question_answered_) question_answered_(answer);
}

// Opens the dialog at `index`, ignoring an index outside the table. Without `snap` the dialog
// waits for the user. With it, the dialog is brought up, `snap` is called with its name, and it is
// closed again, so the call returns by itself.
void GalleryWindow::openDialog(int index, const std::function<void(const std::string&)>& snap) {
  if (index < 0 || index >= int(std::size(kEntries))) return;
  UiApp& app = *getApp();
  const std::string name = kEntries[index].name;
  // Saved once it is up, and closed; a modal one from inside its own loop.
  std::unique_ptr<WhenIdle> shot;
  // Has to be called before the modal call it serves, since that call does not return until the
  // dialog closes. The idle action then runs inside the dialog's own loop; `shot` lives until
  // openDialog returns, and so do the references the action captures. `before` may change the
  // dialog first, in which case the picture waits for the next idle moment.
  const auto snap_modal = [&](std::function<void()> before = {}) {
    if (!snap) return;
    shot = std::make_unique<WhenIdle>(&app, [&app, &snap, name, before] {
      if (before) {
        before();
        // Let what changed be painted before the picture is taken.
        new WhenIdle(&app, [&app, &snap, name] {
          snap(name);
          CloseModal(app);
        });
        return;
      }
      snap(name);
      CloseModal(app);
    });
  };
  // For windows shown without a modal loop: runs the events already waiting, so that the window is
  // painted, and then takes the picture.
  const auto now = [&] {
    if (!snap) return;
    while (app.peekEvent()) app.runOneEvent();
    snap(name);
  };
  // The numbers are positions in kEntries.
  switch (index) {
    case 0:
      snap_modal();
      Box(this, R::kError, UiString(u"Не удалось открыть архив «") + kLabel + u"».");
      break;
    case 1:
      snap_modal();
      Box(this, R::kInformation, u"Архив <bold>создан</bold> и проверен.");
      break;
    case 2:
      snap_modal();
      Box(this, R::kQuestion, u"Удалить выбранный раздел?", R::kYes | R::kNo | R::defaultIndex(1));
      break;
    case 3:
      snap_modal();
      Box(this, R::kWarning, u"Диск будет переразмечен.\nВсе данные на нём будут потеряны.",
          R::kOk | R::kCancel);
      break;
    case 4:
      snap_modal();
      Box(this, R::kQuestion, u"Что сделать с повреждённым файлом?",
          R::kCustom1 | R::kCustom2 | R::kCustom3 | R::kCancel, u"Заменить\tОставить\tУдалить");
      break;
    case 5:
      snap_modal();
      Box(this, R::kInformation | R::kOfferDontShow,
          u"Операции будут выполнены после перезагрузки.");
      break;
    case 6:
      snap_modal();
      Box(this, R::kQuestion | R::kCountdown, u"Оставить новый режим экрана?", R::kYes | R::kNo);
      break;
    // Fills the request by hand, because Box has no parameter for the length of the countdown.
    case 7: {
      snap_modal();
      MessageBoxRequest request;
      request.owner = this;
      request.flags = R::kInformation | R::kCountdown | R::kCountdownOnly;
      request.countdown = 5;
      request.text = u"Компьютер будет перезагружен.";
      CvMessageBox::showMessage(request);
      break;
    }
    case 8:
      snap_modal();
      Box(this, R::kWarning, LongText(), R::kOk | R::kCancel);
      break;
    case 9:
    case 10: {
      const Common::Error error(0x70005,
                                Processor::String(u"Не удалось прочитать сектор 2048 тома ") +
                                    Processor::String(u"<bold>Диск C:"));
      if (index == 10) {
        // The details are opened through the dialog's own command, as its button would do it. The
        // cast gives null if another kind of window is modal, and the picture is then taken
        // unchanged.
        snap_modal([&app] {
          if (auto* dialog = dynamic_cast<CvErrorDialog*>(app.getModalWindow())) {
            dialog->handle(nullptr, uiSelector(SEL_COMMAND, CvErrorDialog::ID_DETAILS));
          }
        });
      } else {
        snap_modal();
      }
      // The error dialog needs the program's own application class; under another one nothing is
      // opened.
      if (auto* corvane = UiCorvaneApp::of(&app)) CvErrorDialog::showModal(error, *corvane);
      break;
    }
    case 11:
    case 12: {
      // Shown without a modal loop of its own, so this case runs the events itself. Both progress
      // scales go to 100: the current operation stands at 64 percent and the whole at 30.
      CvPendingDialog dialog(this, u"Выполнение операций", DECOR_TITLE);
      dialog.create();
      dialog.setDescription(
          UiString(u"<bold>Создание архива</bold><endl/>Разделы: C:, D:<endl/>Архив: ") + kLabel);
      dialog.setText(u"Копирование раздела C:");
      dialog.setTotal(100);
      dialog.setProgress(64);
      dialog.setBannerColor(app.getStockColor(UiCorvaneApp::COLOR_BANNER_GRADIENT1));
      dialog.showRemaining(3700);
      dialog.setOverallTotal(100);
      dialog.setOverallProgress(30);
      dialog.show(PLACEMENT_OWNER);
      if (index == 12) {
        // Sends the Cancel command, which brings up the question whether to stop; entry 12 is
        // there to show that question.
        dialog.handle(nullptr, uiSelector(SEL_COMMAND, UiDialogBox::ID_CANCEL));
      }
      if (snap) {
        now();
      } else {
        // The user watches it until it is closed or cancelling is confirmed.
        while (dialog.shown() && !dialog.isCancelConfirmed()) app.runOneEvent();
      }
      if (auto* box = dialog.confirmationBox()) {
        // Answers a question that is still open with No, and the events this causes are run before
        // the dialog is hidden and goes out of scope.
        box->handle(nullptr, uiSelector(SEL_COMMAND, CvMessageBox::ID_BUTTON + R::kNo));
      }
      while (app.peekEvent()) app.runOneEvent();
      dialog.hide();
      break;
    }
    case 13: {
      // The content and the buttons are added before execute(), which blocks until the dialog is
      // closed.
      CvOperationDialog dialog(this, u"Свойства раздела",
                               u"<bold>Раздел C:</bold><endl/>Метка: " + kLabel,
                               app.getIconFromData(pictures::dialogs::kInformationIcon));
      new UiLabel(dialog.content(), u"Файловая система: NTFS\nРазмер: 40 ГБ", nullptr,
                  JUSTIFY_LEFT | LAYOUT_FILL_X);
      new UiCheckButton(dialog.content(), u"Сделать активным");
      dialog.buildButtons(CvOperationDialog::kOk | CvOperationDialog::kCancel |
                          CvOperationDialog::kApply | CvOperationDialog::kHelp);
      // Nothing has been changed in the dialog yet, so Apply is enabled by hand to show it in its
      // active state.
      dialog.enableApply(true);
      snap_modal();
      dialog.execute(PLACEMENT_OWNER);
      break;
    }
    case 14:
      snap_modal();
      showAboutDialog(this, u"Stelvarin", ABOUT_REGISTERED | ABOUT_MAJOR_MINOR | ABOUT_WITH_BANNER,
                      11, 5, 8153, nullptr, u"Галерея элементов");
      break;
    case 15: {
      snap_modal();
      const std::u16string text =
          u"<bold>Размер раздела</bold><endl/>Укажите новый размер раздела. Свободное место "
          u"останется после него и может быть отдано другому разделу.";
      // The request points into `text`, which must outlive the call, and gives its size in bytes,
      // not characters: 100 characters make 200. The position is the middle of the screen; on a
      // root 1920 wide x is 960.
      HelpRequest request{.flags = HelpRequest::kPopup,
                          .window = this,
                          .x = int16_t(getApp()->getRootWindow()->getWidth() / 2),
                          .y = int16_t(getApp()->getRootWindow()->getHeight() / 2),
                          .data = text.data(),
                          .size = text.size() * sizeof(char16_t)};
      if (auto* corvane = UiCorvaneApp::of(&app)) corvane->showHelp(request);
      break;
    }
    case 16: {
      StayingTip tip(&app);
      tip.create();
      tip.setText(UiString(u"<bold>Диск 1</bold><endl/>Метка: ") + kLabel +
                  u"<endl/>Свободно: <bold>12,4 ГБ</bold>");
      tip.placeAt(
          {getApp()->getRootWindow()->getWidth() / 2, getApp()->getRootWindow()->getHeight() / 2});
      tip.show();
      if (snap) {
        now();
      } else {
        // The timer is set before runPopup, which blocks; its message is what takes the tooltip
        // down when the user does nothing.
        app.addTimeout(3000, &tip, UiTooltip::ID_HIDE_DELAY);
        app.runPopup(&tip);
      }
      tip.hide();
      break;
    }
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
      if (index == 17) {
        snap_modal();
      } else {
        snap_modal([&app, index] {
          // Walks to the wanted page by sending Next once for each step past entry 17. For
          // "wizard-password", index 20, the steps 17, 18 and 19 send it three times.
          for (int step = 17; step < index; ++step) {
            app.getModalWindow()->handle(nullptr, uiSelector(SEL_COMMAND, CvWizardDialog::ID_NEXT));
          }
        });
      }
      RunSampleWizard(this);
      break;
    case 25:
      snap_modal();
      // Runs the same handler as the button on the files page, so a chosen name is reported in the
      // same way.
      onCmdSaveAs();
      break;
    default:
      break;
  }
}
