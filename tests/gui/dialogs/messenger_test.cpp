#include <gmock/gmock.h>

#include <string>

#include "dialog_ui.h"
#include "framework/batch/messenger.h"
#include "framework/text/format_message.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/messenger.h"
#include "gui/richtext/text_view.h"
#include "gui/widgets/button.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/mark_buttons.h"
#include "gui/widgets/scrollbar.h"
#include "runtime/scheduler/scheduler.h"
#include "runtime/scheduler/thread.h"

namespace {

using dialogs_test::DialogUi;
using platform::Key;
using Processor::MessageFlags;
using Processor::MessageRequest;

// The body as the view shows it.
std::string BodyOf(CvMessageBoxImpl& box) {
  std::function<CvTextView*(UiWindow*)> find = [&](UiWindow* window) -> CvTextView* {
    for (UiWindow* child = window->getFirst(); child; child = child->getNext()) {
      if (auto* view = dynamic_cast<CvTextView*>(child)) return view;
      if (CvTextView* view = find(child)) return view;
    }
    return nullptr;
  };
  CvTextView* view = find(&box);
  return view ? UiString(view->textLayout().wholeText()).toUtf8() : std::string();
}

// The user reads the texts alone: the number that names a question in the traces stays there.
TEST(ComposeMessageText, PutsTheDetailsBelowTheTextInBold) {
  const struct {
    const char16_t* text;
    const char16_t* details;
    const char16_t* markup;
  } cases[] = {
      {u"Нет места.", u"", u"\uF800Нет места.\uF800"},
      {u"Диск занят.", u"Закройте программы.",
       u"<bold>\uF800Диск занят.\uF800</bold>\n\n\uF800Закройте программы.\uF800"},
      {u"<b>x", u"", u"\uF800<b>x\uF800"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(composeMessageText(c.text, c.details), UiString(c.markup))
        << UiString(c.text).toUtf8();
  }
}

struct AskCase {
  const char* name;
  MessageFlags flags;
  const char16_t* buttons;
  std::vector<std::string> labels;
  std::string default_label;
  uint32_t press;  // a box bit
  MessageFlags answer;
};

class MessengerAsk : public testing::TestWithParam<AskCase> {};

TEST_P(MessengerAsk, MapsTheAnswersToButtonsAndBack) {
  const AskCase& c = GetParam();
  DialogUi ui;
  ui.Show();
  CvMessenger messenger(&ui.corvane());
  std::vector<std::string> labels;
  std::string default_label;
  std::string body;
  ui.WhenIdle([&] {
    auto* box = dynamic_cast<CvMessageBoxImpl*>(ui.modal());
    ASSERT_TRUE(box);
    for (UiWindow* child = box->buttonBar()->getFirst(); child; child = child->getNext()) {
      labels.push_back(static_cast<UiButton*>(child)->getText().toUtf8());
      if (child->isInitial()) default_label = labels.back();
    }
    body = BodyOf(*box);
    ui.Click(*box->buttonOf(c.press));
  });
  const MessageRequest request{.id = 1,
                               .code = 0x4000A,
                               .message = u"Метка <bold>x",
                               .flags = c.flags,
                               .button_text = c.buttons};
  EXPECT_EQ(messenger.Ask(request), c.answer);
  EXPECT_THAT(labels, testing::ElementsAreArray(c.labels));
  EXPECT_EQ(default_label, c.default_label);
  // The question's code names it in the traces; the box shows its text as it stands.
  EXPECT_EQ(body, "Метка <bold>x");
}

using F = MessageFlags;
using R = MessageBoxRequest;
const AskCase kAskCases[] = {
    {"YesNo", F::kIconQuestion | F::kYes | F::kNo, u"", {"Да", "Нет"}, "Да", R::kNo, F::kNo},
    {"CancelIsDefault",
     F::kIconWarning | F::kOk | F::kCancel | F::kDefaultSecond,
     u"",
     {"ОК", "Отмена"},
     "Отмена",
     R::kCancel,
     F::kCancel},
    {"RetrySkip",
     F::kIconError | F::kRetry | F::kSkip | F::kSkipAll | F::kDefaultThird,
     u"",
     {"Повторить", "Пропустить", "Пропустить все"},
     "Пропустить все",
     R::kSkip,
     F::kSkip},
    {"Extras",
     F::kIconInformation | F::kExtra1 | F::kExtra2 | F::kExit,
     u"Один\tДва",
     {"Выход", "Один", "Два"},
     "Выход",
     R::kCustom2,
     F::kExtra2},
};
INSTANTIATE_TEST_SUITE_P(Table, MessengerAsk, testing::ValuesIn(kAskCases),
                         [](const auto& info) { return info.param.name; });

// A question about an error gives its details in the error's full form, which the traces keep;
// the box shows each error of the chain by its line and code, without the lines of its
// parameters and tag.
TEST(Messenger, AQuestionShowsTheErrorsLinesWithoutItsTagsAndParameters) {
  DialogUi ui;
  ui.Show();
  CvMessenger messenger(&ui.corvane());
  const ErrorRef cause = make_error_wtext(0x4000D, u"Файл поврежден.");
  const ErrorRef error =
      make_error_wtext(0x70005, u"Не читается.", {{"path", std::u16string(u"D:\\a = b.txt")}})
          .CausedBy(cause);
  const Processor::String details = Processor::format_message("{0}", error);
  ASSERT_THAT(details.ToUtf8(), testing::HasSubstr("    Tag = 0x"));
  std::string body;
  ui.WhenIdle([&] {
    auto* box = dynamic_cast<CvMessageBoxImpl*>(ui.modal());
    ASSERT_TRUE(box);
    body = BodyOf(*box);
    ui.Press(Key::kEnter);
  });
  messenger.Ask({.id = 1,
                 .code = 0xB050A,
                 .message = u"Не удалось скопировать 'D:\\a = b.txt'.",
                 .details = details,
                 .flags = MessageFlags::kIconError | MessageFlags::kRetry | MessageFlags::kCancel});
  EXPECT_EQ(body,
            "Не удалось скопировать 'D:\\a = b.txt'.\n\nНе читается. (0x70005)\n"
            "Файл поврежден. (0x4000D)");
}

// A question about damage whose text is a long list, with Retry, Skip, Skip all and Cancel, stays
// on the screen with its buttons, and its text scrolls to its end.
TEST(Messenger, ADamageQuestionTallerThanTheScreenScrollsAndKeepsItsButtons) {
  DialogUi ui;
  ui.Show();
  CvMessenger messenger(&ui.corvane());
  Processor::String details = u"Повреждены записи:";
  for (int line = 0; line < 80; ++line) {
    details += Processor::String::FromUtf8("\nD:\\DIR\\Q" + std::to_string(line));
  }
  const int screen = ui.app()->getRootWindow()->getHeight();
  bool seen = false;
  ui.WhenIdle([&] {
    auto* box = dynamic_cast<CvMessageBoxImpl*>(ui.modal());
    ASSERT_TRUE(box && box->body());
    seen = true;
    ui.Screenshot("damage_question_of_80_lines");
    CvTextView& body = *box->body();
    EXPECT_TRUE(body.verticalScrollbar()->shown());
    EXPECT_LE(box->translateToRoot({}).y + box->getHeight(), screen);
    for (const uint32_t bit : {MessageBoxRequest::kRetry, MessageBoxRequest::kSkip,
                               MessageBoxRequest::kSkipAll, MessageBoxRequest::kCancel}) {
      const UiWindow* button = box->buttonOf(bit);
      ASSERT_NE(button, nullptr) << bit;
      EXPECT_GT(button->getHeight(), 0) << bit;
      EXPECT_LE(button->translateToRoot({}).y + button->getHeight(), screen) << bit;
    }
    body.setPosition(0, -body.getContentHeight());
    EXPECT_LT(body.getPosition().y, 0);
    ui.WhenIdle([&ui, box] {
      ui.Screenshot("damage_question_of_80_lines_end");
      ui.Click(*box->buttonOf(MessageBoxRequest::kSkip));
    });
  });
  EXPECT_EQ(messenger.Ask({.id = 1,
                           .message = u"Не удалось прочитать папку 'D:\\DIR'.",
                           .details = details,
                           .flags = MessageFlags::kIconError | MessageFlags::kRetry |
                                    MessageFlags::kSkip | MessageFlags::kSkipAll |
                                    MessageFlags::kCancel}),
            MessageFlags::kSkip);
  EXPECT_TRUE(seen);
}

// A worker asks while the GUI thread waits for it, and a third thread takes the question back:
// the worker's Ask answers kNone, and no loop is left behind.
TEST(Messenger, AnotherThreadCancelsAWorkersQuestion) {
  DialogUi ui;
  ui.Show();
  const auto messenger = Processor::MakeRef<CvMessenger>(&ui.corvane());
  ThreadScheduler::Thread* canceller = nullptr;
  bool box_was_open = false;
  ui.WhenIdle([&] {
    box_was_open = messenger->openBox(7) != nullptr;
    canceller = &ThreadScheduler::CreateThread([&] { messenger->Close(7); },
                                               ThreadScheduler::kHighPriority);
  });
  const intptr_t answer = ui.corvane().runOnWorker([&] {
    const MessageRequest request{.id = 7,
                                 .message = u"Вставьте следующий диск.",
                                 .flags = F::kIconQuestion | F::kOk | F::kCancel};
    return intptr_t(messenger->Ask(request));
  });
  ASSERT_TRUE(canceller);
  SchedJoin(*canceller);
  SchedRelease(*canceller);
  EXPECT_TRUE(box_was_open);
  EXPECT_EQ(MessageFlags(answer), MessageFlags::kNone);
  EXPECT_EQ(messenger->openBox(7), nullptr);
  EXPECT_EQ(ui.modal(), nullptr);
  // A question that is not open is closed without harm, and the call leaves the queue.
  messenger->CloseAll();
  messenger->Close(99);
  ui.RunToIdle();
}

// The application lends its messenger, which may outlive it: then it asks nothing.
TEST(Messenger, OutlivesItsApplicationWithoutAsking) {
  Processor::AutoRef<CvMessenger> kept;
  {
    DialogUi ui;
    kept = Processor::MakeRef<CvMessenger>(&ui.corvane());
  }
  EXPECT_EQ(kept->Ask({.id = 1, .message = u"Продолжить?", .flags = F::kIconQuestion}),
            MessageFlags::kNone);
  kept->Close(1);
  kept->CloseAll();
}

}  // namespace
