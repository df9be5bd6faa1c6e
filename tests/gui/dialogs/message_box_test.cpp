#include <gmock/gmock.h>

#include <optional>
#include <string>
#include <vector>

#include "dialog_ui.h"
#include "gui/dialogs/message_box.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/mark_buttons.h"

namespace {

using dialogs_test::DialogUi;
using platform::Key;
using testing::ElementsAreArray;

std::vector<std::string> Labels(const CvMessageBoxImpl& box) {
  std::vector<std::string> labels;
  if (!box.buttonBar()) return labels;
  for (UiWindow* child = box.buttonBar()->getFirst(); child; child = child->getNext()) {
    labels.push_back(static_cast<UiButton*>(child)->getText().toUtf8());
  }
  return labels;
}

std::string DefaultLabel(const CvMessageBoxImpl& box) {
  if (!box.buttonBar()) return {};
  for (UiWindow* child = box.buttonBar()->getFirst(); child; child = child->getNext()) {
    if (child->isInitial()) return static_cast<UiButton*>(child)->getText().toUtf8();
  }
  return {};
}

struct BoxCase {
  const char* name;
  uint32_t flags;
  uint32_t buttons;
  const char16_t* custom;
  std::vector<std::string> labels;  // as shown, without the accelerator marks
  std::string default_label;
  // Clicked, or else the key pressed.
  std::optional<uint32_t> click;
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
    labels = Labels(*box);
    default_label = DefaultLabel(*box);
    if (c.click) {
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
INSTANTIATE_TEST_SUITE_P(Table, MessageBoxButtons, testing::ValuesIn(kBoxCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
