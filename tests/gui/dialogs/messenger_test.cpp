#include <gmock/gmock.h>

#include <string>

#include "dialog_ui.h"
#include "framework/batch/messenger.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/messenger.h"
#include "gui/richtext/text_view.h"
#include "gui/widgets/button.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/mark_buttons.h"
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

TEST(ComposeMessageText, PrefixesTheCodeAndPutsDetailsBelow) {
  const struct {
    uint32_t kind;
    uint32_t code;
    const char16_t* text;
    const char16_t* details;
    const char16_t* markup;
  } cases[] = {
      {1, 0x4000A, u"Нет места.", u"", u"E0004000A: \uF800Нет места.\uF800"},
      {3, 0, u"Продолжить?", u"", u"\uF800Продолжить?\uF800"},
      {4, 0x70002, u"Диск занят.", u"Закройте программы.",
       u"W00070002: <bold>\uF800Диск занят.\uF800</bold>\n\n\uF800Закройте программы.\uF800"},
      {0, 0x10, u"<b>x", u"", u"00000010: \uF800<b>x\uF800"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(composeMessageText(c.kind, c.code, c.text, c.details), UiString(c.markup)) << c.code;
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
  EXPECT_THAT(body, testing::EndsWith("0004000A: Метка <bold>x"));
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
