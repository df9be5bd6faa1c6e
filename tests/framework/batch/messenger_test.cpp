/*
 * Checks the texts around a message box: the names of its buttons and its default button, the
 * trace lines for a request and its answer, and the message drawn from an error and its causes.
 */
#include "framework/batch/messenger.h"

#include <gmock/gmock.h>

#include "fakes.h"
#include "framework/text/trace.h"

namespace Processor {
namespace {

using enum MessageFlags;

TEST(Messenger, NamesItsButtons) {
  // Without a default flag the first button is taken, as Yes of Yes and No; an icon alone has no
  // button and gives None.
  const struct {
    MessageFlags flags;
    uint32_t options;
    const char16_t* text;
    MessageFlags default_button;
  } cases[] = {
      {kOk | kCancel | kIconError, 3, u"оК/Отмена", kOk},
      {kIconWarning, 3, u"None", kNone},
      {kSkip | kExit | kDefaultSecond, 4, u"&Пропустить(Войти)/&Выход", kSkip},
      {kYes | kNo, 7, u"Да(Войти)/Нет", kYes},
      {kOk | kReboot | kDefaultFourth, 5, u"ОК/Перезагрузка", kNone},
  };
  for (const auto& [flags, options, text, default_button] : cases) {
    EXPECT_EQ(ButtonsText(flags, ButtonsTextOptions{options}), text);
    EXPECT_EQ(DefaultButton(flags), default_button);
  }
}

TEST(Messenger, TracesRequestAndAnswer) {
  using Entry = std::tuple<int, int, int, String>;
  // Static so that the sink can reach it without a capture; it therefore outlives the test body
  // and is cleared before use.
  static std::vector<Entry> entries;
  entries.clear();
  const TraceTextHandler sink = [](int level, int category, int code, const String& text) {
    entries.emplace_back(level, category, code, text);
  };
  // The code splits into category 7 and number 2, its upper and lower 16 bits.
  const MessageRequest request{
      .code = 0x70002, .message = u"a {0}", .details = u"b", .flags = kIconError | kOk | kCancel};
  const auto messenger = MakeRef<YesMessenger>();

  trace_register_sink(sink);
  messenger->TraceRequest(request);
  messenger->TraceAnswer(request, kCancel);
  trace_unregister_sink(sink);
  EXPECT_THAT(entries, testing::ElementsAre(
                           Entry(4, 7, 2, u"a {0}\nb: оК/Отмена"),
                           Entry(2, 7, 2, u"a {0}\nb: оК/Отмена: Пользователь выбрал: Отмена")));
}

TEST(Messenger, DescribesErrors) {
  const ErrorRef advised = make_error_wtext(0x70002, u"full", {{"advice", std::string("free")}});
  const struct {
    ErrorRef error;
    uint32_t code;
    const char16_t* message;
    const char16_t* advice;
  } cases[] = {
      {{}, 0x10000, u"Внутренняя ошибка", u"old"},
      {make_error_text(0xE0001, "wrapper").CausedBy(advised), 0x70002, u"full", u"free"},
      {make_error(0x70001), 0x70001, u"Внутренняя ошибка: Операция завершена с ошибками. ", u"old"},
  };
  for (const auto& expected : cases) {
    String message;
    // Set anew for each case: it stays "old" unless the error or its cause brings advice, as only
    // the wrapped one does with "free".
    String advice = u"old";
    EXPECT_EQ(ErrorTexts(expected.error, message, advice), expected.code);
    EXPECT_EQ(message, expected.message);
    EXPECT_EQ(advice, expected.advice);
  }
}

}  // namespace
}  // namespace Processor
