/*
 * Checks which buttons a message box shows and what it answers, and its countdown, its size, its
 * remembered choice and its literal text. Boxes that are run block the caller, so a step queued
 * with WhenIdle finds the modal box, records what it shows and then closes it; the answer is
 * compared after the call returns. Where just the layout or the window matters, makeBox builds a
 * box without running it. The button cases come from a table, and the boxes with long texts are
 * tried with both short and overlong bodies.
 */
#include <gmock/gmock.h>

#include <optional>
#include <string>
#include <vector>

#include "dialog_ui.h"
#include "framework/text/markup_literal.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/messenger.h"
#include "gui/richtext/text_view.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/mark_buttons.h"
#include "gui/widgets/scrollbar.h"

namespace {

using dialogs_test::DialogUi;
using platform::Key;
using testing::ElementsAreArray;

std::vector<std::string> Labels(const CvMessageBoxImpl& box) {
  std::vector<std::string> labels;
  // A box that only counts down has no button bar, which gives an empty list.
  if (!box.buttonBar()) return labels;
  for (UiWindow* child = box.buttonBar()->getFirst(); child; child = child->getNext()) {
    // The cast is unchecked, so it relies on the bar holding nothing but buttons.
    labels.push_back(static_cast<UiButton*>(child)->getText().toUtf8());
  }
  return labels;
}

std::string DefaultLabel(const CvMessageBoxImpl& box) {
  if (!box.buttonBar()) return {};
  for (UiWindow* child = box.buttonBar()->getFirst(); child; child = child->getNext()) {
    if (child->isInitial()) return static_cast<UiButton*>(child)->getText().toUtf8();
  }
  // Empty when no button is marked, which is what the case with a default past the last button
  // expects.
  return {};
}

// One row of the table: the request, what the box must show for it, how it is ended and the answer
// expected. Buttons of 0 leave the choice to the flags, so that a question gets yes and no, and an
// error gets OK alone.
struct BoxCase {
  const char* name;
  uint32_t flags;
  uint32_t buttons;
  // Null stands for no labels and is passed on as an empty string.
  const char16_t* custom;
  std::vector<std::string> labels;  // as shown, without the accelerator marks
  std::string default_label;
  // Clicked, or else the key pressed.
  std::optional<uint32_t> click;
  // Not used when click has a value, so those rows leave it as {}.
  Key key;
  intptr_t result;
};

class MessageBoxButtons : public testing::TestWithParam<BoxCase> {};

TEST_P(MessageBoxButtons, ShowsTheButtonsAndAnswersTheOnePressed) {
  const BoxCase& c = GetParam();
  DialogUi ui;
  ui.Show();
  std::vector<std::string> labels;
  std::string default_label;
  ui.WhenIdle([&] {
    auto* box = dynamic_cast<CvMessageBoxImpl*>(ui.modal());
    ASSERT_TRUE(box);
    // Copied out as strings, because the box is no longer there to ask once show() has returned.
    labels = Labels(*box);
    default_label = DefaultLabel(*box);
    if (c.click) {
      // Buttons are found by their flag and not by their place in the bar, so a row does not
      // depend on the order of the labels.
      ui.Click(*box->buttonOf(*c.click));
    } else {
      ui.Press(c.key);
    }
  });
  const intptr_t result = MessageBoxRequest::show(ui.shell(), c.flags, u"Текст", {}, c.buttons,
                                                  c.custom ? c.custom : u"");
  EXPECT_THAT(labels, ElementsAreArray(c.labels));
  EXPECT_EQ(default_label, c.default_label);
  EXPECT_EQ(result, c.result);
}

using R = MessageBoxRequest;
// The default index counts from zero over the buttons shown: with OK and Cancel, 1 marks Cancel
// and 5 marks none. Escape answers kCancel even for a box that has no such button. In TableOrder
// the flags are joined in a mixed order, yet the buttons come out in the box's own fixed order,
// from OK to Cancel. Custom labels are split at tabs, so "A\tB" names kCustom1 and kCustom2.
const BoxCase kBoxCases[] = {
    {"QuestionIsYesAndNo", R::kQuestion, 0, nullptr, {"Да", "Нет"}, "Да", R::kNo, {}, R::kNo},
    {"ReturnTakesTheDefault",
     R::kQuestion,
     R::kYes | R::kNo | R::defaultIndex(1),
     nullptr,
     {"Да", "Нет"},
     "Нет",
     std::nullopt,
     Key::kEnter,
     R::kNo},
    {"ErrorIsOk", R::kError, 0, nullptr, {"ОК"}, "ОК", std::nullopt, Key::kEnter, R::kOk},
    {"SecondIsDefault",
     R::kWarning,
     R::kOk | R::kCancel | R::defaultIndex(1),
     nullptr,
     {"ОК", "Отмена"},
     "Отмена",
     std::nullopt,
     Key::kEnter,
     R::kCancel},
    {"DefaultPastTheLastIsNone",
     R::kInformation,
     R::kOk | R::kCancel | R::defaultIndex(5),
     nullptr,
     {"ОК", "Отмена"},
     "",
     R::kOk,
     {},
     R::kOk},
    {"EscapeIsCancelWithoutCancel",
     R::kQuestion,
     0,
     nullptr,
     {"Да", "Нет"},
     "Да",
     std::nullopt,
     Key::kEscape,
     R::kCancel},
    {"TableOrder",
     R::kIconNone,
     R::kCancel | R::kNo | R::kSkipAll | R::kSkip | R::kRetry | R::kReboot | R::kExit | R::kYes |
         R::kOk,
     nullptr,
     {"ОК", "Да", "Выход", "Перезагрузка", "Повторить", "Пропустить", "Пропустить все", "Нет",
      "Отмена"},
     "ОК",
     R::kRetry,
     {},
     R::kRetry},
    {"CustomLabels",
     R::kIconNone,
     R::kCustom1 | R::kCustom2,
     u"A\tB",
     {"A", "B"},
     "A",
     R::kCustom2,
     {},
     R::kCustom2},
};
// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Table, MessageBoxButtons, testing::ValuesIn(kBoxCases),
                         [](const auto& info) { return info.param.name; });

// A box that counts down shows each second left, and ends as Cancel; one that only counts down
// cannot be cancelled before that.
TEST(MessageBox, CountsDownToCancel) {
  for (const bool only : {false, true}) {
    DialogUi ui;
    ui.Show();
    MessageBoxRequest request;
    request.owner = ui.shell();
    request.flags = MessageBoxRequest::kInformation | MessageBoxRequest::kCountdown |
                    (only ? MessageBoxRequest::kCountdownOnly : 0);
    request.countdown = 3;
    request.text = u"Настройки изменены.";
    std::vector<std::string> lines;
    bool has_buttons = true;
    ui.WhenIdle([&] {
      auto* box = dynamic_cast<CvMessageBoxImpl*>(ui.modal());
      ASSERT_TRUE(box);
      // Stored now and checked after the call, as the box will have ended by then.
      has_buttons = box->buttonBar() != nullptr;
      // One pass per second: the label reads 3, then 2, then 1, and the wait after the last one
      // ends the box. The check of the modal window stops the loop if the box ends early, before
      // its label is read again.
      for (int second = 0; second < 3 && ui.modal() == box; ++second) {
        lines.push_back(box->countdownLabel()->getText().toUtf8());
        // Must have no effect: an Escape that worked would end the box in the first pass and leave
        // a single line in the list.
        if (only) ui.Press(Key::kEscape);
        ui.Wait(1000);
      }
    });
    EXPECT_EQ(CvMessageBox::showMessage(request), MessageBoxRequest::kCancel);
    if (only) {
      EXPECT_FALSE(has_buttons);
      // This wording inflects the word for seconds with the number, while the one for a box with
      // buttons keeps one form for 3, 2 and 1.
      EXPECT_THAT(lines, ElementsAreArray({"Осталось: 3 секунды", "Осталось: 2 секунды",
                                           "Осталось: 1 секунда"}));
    } else {
      EXPECT_TRUE(has_buttons);
      EXPECT_THAT(lines, ElementsAreArray({"Возврат к старым настройкам через 3 секунд",
                                           "Возврат к старым настройкам через 2 секунд",
                                           "Возврат к старым настройкам через 1 секунд"}));
    }
  }
}

TEST(MessageBox, WrapsALongBodyAt470UnlessTheButtonsNeedMore) {
  DialogUi ui;
  ui.Show();
  MessageBoxRequest request;
  request.owner = ui.shell();
  request.flags = MessageBoxRequest::kWarning;
  // A single paragraph of 120 letters without a space and then 20 words, 240 characters in all, so
  // its natural width is far past the limit.
  request.text = UiString::fromRepeated(u'ш', 120);
  for (int word = 0; word < 20; ++word) request.text += u" слово";
  request.buttons = MessageBoxRequest::kOk | MessageBoxRequest::kCancel;
  const auto two = CvMessageBox::makeBox(request);
  two->create();
  // Exactly the limit: the body fills it, and two buttons need less.
  EXPECT_EQ(two->getDefaultWidth(), CvMessageBoxImpl::kWrapWidth);
  // Asks for all the buttons at once, with four labels of their own, so that the row of buttons
  // outgrows the limit and sets the width.
  request.buttons = MessageBoxRequest::kButtonMask;
  request.custom_labels = u"Первая\tВторая\tТретья\tЧетвёртая";
  const auto many = CvMessageBox::makeBox(request);
  many->create();
  EXPECT_GT(many->getDefaultWidth(), CvMessageBoxImpl::kWrapWidth);
}

// Only a box that the root window owns carries the window menu.
TEST(MessageBox, GetsTheWindowMenuOnlyOnTheRoot) {
  DialogUi ui;
  ui.Show();
  MessageBoxRequest request;
  request.text = u"Текст";
  request.owner = ui.shell();
  EXPECT_EQ(CvMessageBox::makeBox(request)->getOptions() & DECOR_MENU, 0u);
  // Without an owner the box belongs to the root window.
  request.owner = nullptr;
  EXPECT_NE(CvMessageBox::makeBox(request)->getOptions() & DECOR_MENU, 0u);
}

// Ticking the box and pressing OK remembers the key, and the next box of that key is answered
// unasked; Cancel, or an entry other than 1, remembers nothing.
TEST(MessageBox, RemembersDontShowOnlyAfterOk) {
  DialogUi ui;
  ui.Show();
  UiRegistry& registry = *ui.app()->getRegistry();
  // Asks the same question each time. With a key, a step ticks the box and then presses that key.
  // Without one no step is queued, so the call can return only if the question is answered from
  // the registry.
  const auto ask = [&](std::optional<Key> key) {
    MessageBoxRequest request;
    request.owner = ui.shell();
    request.flags = MessageBoxRequest::kInformation | MessageBoxRequest::kOfferDontShowToo;
    request.buttons = MessageBoxRequest::kOk | MessageBoxRequest::kCancel;
    request.key = u"4000A";
    request.text = u"Текст";
    if (key) {
      ui.WhenIdle([&ui, key] {
        auto* box = dynamic_cast<CvMessageBoxImpl*>(ui.modal());
        ASSERT_TRUE(box && box->checkButton());
        ui.Click(*box->checkButton());
        ui.Press(*key);
      });
    }
    return CvMessageBox::showMessage(request);
  };
  // The answer reports the tick even though Cancel keeps it from being remembered.
  EXPECT_EQ(ask(Key::kEscape), MessageBoxRequest::kCancel | MessageBoxRequest::kDontShowTicked);
  EXPECT_FALSE(registry.existingEntry(u"DontShow", u"4000A"));
  // A value other than 1 does not suppress the box: the next call still shows it, and its OK
  // replaces the 2 with 1.
  registry.writeIntEntry(u"DontShow", u"4000A", 2);
  EXPECT_EQ(ask(Key::kEnter), MessageBoxRequest::kOk | MessageBoxRequest::kDontShowTicked);
  EXPECT_EQ(registry.readIntEntry(u"DontShow", u"4000A"), 1);
  // The tick's bit is absent, since no box was shown to tick.
  EXPECT_EQ(ask(std::nullopt), MessageBoxRequest::kOk);
}

// Outside text goes in through MarkupLiteral and is shown as typed, its own U+F800 left out.
TEST(MessageBox, ShowsOutsideTextAsTyped) {
  DialogUi ui;
  ui.Show();
  // Both pairs hold plain pointers, as std::pair's deduction turns the literals into const
  // char16_t*. Literals of different lengths can therefore share one list.
  for (const auto& [label, shown] :
       {std::pair{u"<bold>x", u"<bold>x"}, std::pair{u"a\uF800<b>b\uF800", u"a<b>b"}}) {
    MessageBoxRequest request;
    request.owner = ui.shell();
    // Only the label goes through MarkupLiteral; the prefix is ordinary markup text. The second
    // label brings its own U+F800 marks, which must vanish while its <b> stays visible.
    request.text = UiString(u"Метка: ") + UiString(Processor::MarkupLiteral(label));
    const auto box = CvMessageBox::makeBox(request);
    CvTextView* view = nullptr;
    // Walks the box's children depth first until it meets a text view. The box is never run here,
    // so the search starts from the box itself and not from the modal window.
    std::function<void(UiWindow*)> find = [&](UiWindow* window) {
      for (UiWindow* child = window->getFirst(); child && !view; child = child->getNext()) {
        view = dynamic_cast<CvTextView*>(child);
        if (!view) find(child);
      }
    };
    find(box.get());
    ASSERT_TRUE(view);
    EXPECT_EQ(UiString(view->textLayout().wholeText()), UiString(u"Метка: ") + UiString(shown));
  }
}

// A box of a long list, such as the files that a run left out, stays on the screen with its
// button: its body scrolls where it has less room than its text, and only there.
TEST(MessageBox, ScrollsABodyTallerThanTheScreenAndKeepsItsButtons) {
  for (const int lines : {3, 80}) {
    DialogUi ui;
    ui.Show();
    UiString text = u"Пропущены файлы:";
    for (int line = 0; line < lines; ++line) {
      // A heading and one short row per file, so the two cases have 4 and 81 rows.
      text += UiString(u"\nC:\\папка\\файл") + UiString(std::to_string(line).c_str());
    }
    const int screen = ui.app()->getRootWindow()->getHeight();
    // Tells a box that was really examined from one that was answered without being shown.
    bool seen = false;
    ui.WhenIdle([&] {
      auto* box = dynamic_cast<CvMessageBoxImpl*>(ui.modal());
      ASSERT_TRUE(box && box->body() && box->buttonOf(MessageBoxRequest::kOk));
      ui.Screenshot("message_box_of_" + std::to_string(lines) + "_lines");
      seen = true;
      const UiWindow& ok = *box->buttonOf(MessageBoxRequest::kOk);
      const UiPoint button = ok.translateToRoot({});
      EXPECT_LE(box->translateToRoot({}).y + box->getHeight(), screen) << lines;
      EXPECT_LE(button.y + ok.getHeight(), screen) << lines;
      // A button pressed down to no height would otherwise count as being on the screen.
      EXPECT_GT(ok.getHeight(), 0);
      const bool taller = lines > 30;
      // The scrollbar must appear exactly when the content exceeds the view: not for 3 files, but
      // for 80.
      EXPECT_EQ(box->body()->verticalScrollbar()->shown(), taller) << lines;
      EXPECT_EQ(box->body()->getContentHeight() > box->body()->getHeight(), taller) << lines;
      // Every line is whole in the width it is given: nothing but the height scrolls.
      EXPECT_FALSE(box->body()->horizontalScrollbar()->shown()) << lines;
      ui.Click(ok);
    });
    EXPECT_EQ(MessageBoxRequest::show(ui.shell(), MessageBoxRequest::kWarning, text),
              MessageBoxRequest::kOk);
    EXPECT_TRUE(seen);
  }
}

}  // namespace

// The body of a question, a bold line above the error's lines that wrap at the box's width, is
// measured in the fonts that it is drawn in: every row of it stands above the buttons, and only a
// body taller than the screen scrolls.
TEST(MessageBox, ShowsTheWholeBodyAboveItsButtons) {
  const UiString line =
      u"Файл NOTES.TXT длиннее своего списка кластеров: сохранены байты, которые в нем есть, 6144 "
      u"из 50000, а остальные байты файла в архив не записаны. (0x4000D)";
  for (const int lines : {1, 3, 60}) {
    DialogUi ui;
    ui.Show();
    UiString details = line;
    // Starts at 1 because details already holds one line: for 3 lines it adds two more, each after
    // a line break. Each line is long enough to wrap, so the rows drawn outnumber the lines.
    for (int more = 1; more < lines; ++more) details += UiString(u"\n") + line;
    const UiString text = composeMessageText(
        u"Не удалось скопировать файл или папку: 'C:\\Документы\\Отчёт за квартал.docx'.", details);
    const int screen = ui.app()->getRootWindow()->getHeight();
    bool seen = false;
    ui.WhenIdle([&] {
      auto* box = dynamic_cast<CvMessageBoxImpl*>(ui.modal());
      ASSERT_TRUE(box && box->body() && box->buttonBar());
      ui.Screenshot("question_of_" + std::to_string(lines) + "_lines");
      seen = true;
      CvTextView& body = *box->body();
      // Compared in root coordinates, since the body and the buttons have different parents and
      // their own positions cannot be set against each other.
      const int body_bottom = body.translateToRoot({}).y + body.getHeight();
      const UiWindow& first = *box->buttonBar()->getFirst();
      // A body measured in a narrower font than it is drawn in would come out too short or run
      // into the buttons; its bottom may at most touch the top of the first button.
      EXPECT_LE(body_bottom, first.translateToRoot({}).y) << lines;
      EXPECT_LE(box->translateToRoot({}).y + box->getHeight(), screen) << lines;
      const bool taller = lines > 30;
      EXPECT_EQ(body.verticalScrollbar()->shown(), taller) << lines;
      // For 1 and 3 lines the content must fit entirely, so a height short by one wrapped row
      // fails here.
      EXPECT_EQ(body.getContentHeight() > body.getHeight(), taller) << lines;
      EXPECT_FALSE(body.horizontalScrollbar()->shown()) << lines;
      ui.Press(Key::kEscape);
    });
    using R = MessageBoxRequest;
    // The buttons given replace the single OK that kError has by default, and Escape is answered
    // with kCancel.
    EXPECT_EQ(R::show(ui.shell(), R::kError, text, u"Ошибка при резервном копировании",
                      R::kRetry | R::kSkip | R::kSkipAll | R::kCancel),
              R::kCancel);
    EXPECT_TRUE(seen);
  }
}
