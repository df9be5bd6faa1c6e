#include "operations/backup/keepvault_activation.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "framework/script/protected_string.h"
#include "framework/text/trace_dispatcher.h"
#include "operations/backup/keepvault_password.h"
#include "texts/backup.h"

namespace {

using DaProcessor::ActivateKPVOperationImpl;
using DaProcessor::KeepvaultPasswordFileName;
using Processor::BatchResult;
using Processor::String;
using testing::ElementsAre;

struct Traced {
  int level;
  int code;
  std::string text;
};
std::vector<Traced> traced;

void Record(int level, int category, int code, const String& text) {
  if (category == 100) traced.push_back({level, code, text.ToUtf8()});
}

std::string Text(TextId id) { return String(id).ToUtf8(); }

String Plain(const String& text) {
  String plain;
  return Processor::decode_protected_string(plain, text) ? plain : String(u"(not protected)");
}

class Activation : public testing::Test {
 protected:
  Activation() {
    traced.clear();
    Processor::trace_register_sink(Record);
  }
  ~Activation() override {
    Processor::trace_unregister_sink(Record);
    Stelvarin::SetActivateKeepvault({});
  }

  // The routine answers `succeeds` and notes what it was given.
  void Fake(bool succeeds) {
    Stelvarin::SetActivateKeepvault([this, succeeds](const Stelvarin::KeepvaultActivation& given) {
      calls.push_back(given);
      return succeeds;
    });
  }

  std::vector<Stelvarin::KeepvaultActivation> calls;
};

TEST_F(Activation, EachKindOfRunSaysWhatItDoesAndHowItEnded) {
  struct Case {
    uint32_t flags;
    bool succeeds;
    TextId description;
    TextId first;
    TextId last;
    int last_level;
    BatchResult result;
  };
  const Case cases[] = {
      {0x01, true, texts::kActivateDawnlift, texts::kActivatingDawnlift, texts::kDawnliftActivated,
       2, BatchResult::kSucceeded},
      {0x11, true, texts::kActivateDawnlift, texts::kActivatingDawnlift,
       texts::kDawnliftActivatedAddToLoader, 2, BatchResult::kSucceeded},
      {0x00, true, texts::kActivateDawnlift, texts::kPreparingDawnlift, texts::kDawnliftPrepared, 2,
       BatchResult::kSucceeded},
      {0x08, true, texts::kPrepareKeepvault, texts::kPreparingDawnlift, texts::kDawnliftPrepared, 2,
       BatchResult::kSucceeded},
      // The password change wins over the preparation.
      {0x28, true, texts::kChangeKeepvaultPassword, texts::kPreparingDawnlift,
       texts::kDawnliftPrepared, 2, BatchResult::kSucceeded},
      {0x01, false, texts::kActivateDawnlift, texts::kActivatingDawnlift,
       texts::kDawnliftNotActivated, 4, BatchResult::kFailed},
      {0x02, false, texts::kActivateDawnlift, texts::kPreparingDawnlift,
       texts::kDawnliftNotPrepared, 4, BatchResult::kFailed},
  };
  for (const Case& test : cases) {
    traced.clear();
    calls.clear();
    Fake(test.succeeds);
    const auto operation = Processor::MakeRef<ActivateKPVOperationImpl>();
    operation->SetFlags(test.flags);
    EXPECT_EQ(operation->GetDescription().ToUtf8(), Text(test.description)) << test.flags;
    EXPECT_EQ(operation->GetResult(nullptr), test.result) << test.flags;
    ASSERT_EQ(traced.size(), 2u) << test.flags;
    EXPECT_EQ(traced[0].level, 2);
    EXPECT_EQ(traced[0].code, 124);
    EXPECT_EQ(traced[0].text, Text(test.first)) << test.flags;
    EXPECT_EQ(traced[1].level, test.last_level);
    EXPECT_EQ(traced[1].code, test.succeeds ? 125 : 126);
    EXPECT_EQ(traced[1].text, Text(test.last)) << test.flags;
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].flags, test.flags);
    operation->Finish();
  }
  EXPECT_EQ(Processor::MakeRef<ActivateKPVOperationImpl>()->GetWeight(), 50u);
}

TEST_F(Activation, TheRoutineGetsTheProtectedTextsAndThePasswordFile) {
  Fake(true);
  const auto operation = Processor::MakeRef<ActivateKPVOperationImpl>();
  operation->SetFlags(Stelvarin::kWriteBoot);
  operation->SetSource(u"источник");
  operation->SetZonePassword(u"пароль");
  operation->SetQuestion(u"вопрос");
  operation->SetAnswer(u"ответ");
  int messenger_mark = 0;
  auto* messenger = reinterpret_cast<Processor::Messenger*>(&messenger_mark);
  operation->SetMessenger(messenger);
  EXPECT_EQ(operation->GetResult(nullptr), BatchResult::kSucceeded);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].file_name.ToUtf8(), String(KeepvaultPasswordFileName).ToUtf8());
  EXPECT_EQ(calls[0].source.ToUtf8(), "источник");
  EXPECT_EQ(Plain(calls[0].password).ToUtf8(), "пароль");
  EXPECT_EQ(Plain(calls[0].question).ToUtf8(), "вопрос");
  EXPECT_EQ(Plain(calls[0].answer).ToUtf8(), "ответ");
  EXPECT_EQ(calls[0].messenger, messenger);

  // For the maker's partition no password file is named, whatever the password.
  operation->SetFlags(Stelvarin::kWriteBoot | Stelvarin::kOem);
  EXPECT_EQ(operation->GetResult(nullptr), BatchResult::kSucceeded);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(calls[1].file_name.isEmpty());
}

TEST_F(Activation, ProtectedFormsGoBothWaysAndTheFileNameStandsForTheStoredPassword) {
  const auto operation = Processor::MakeRef<ActivateKPVOperationImpl>();
  operation->SetProtectedZonePassword(String(KeepvaultPasswordFileName));
  EXPECT_EQ(operation->GetZonePassword().ToUtf8(), String(KeepvaultPasswordFileName).ToUtf8());
  EXPECT_EQ(operation->GetProtectedZonePassword().ToUtf8(),
            String(KeepvaultPasswordFileName).ToUtf8());

  const auto copy = Processor::MakeRef<ActivateKPVOperationImpl>();
  operation->SetZonePassword(u"секрет");
  operation->SetQuestion(u"Кличка собаки?");
  operation->SetAnswer(u"Шарик");
  copy->SetProtectedZonePassword(operation->GetProtectedZonePassword());
  copy->SetProtectedQuestion(operation->GetProtectedQuestion());
  copy->SetProtectedAnswer(operation->GetProtectedAnswer());
  EXPECT_EQ(copy->GetZonePassword().ToUtf8(), "секрет");
  EXPECT_EQ(copy->GetQuestion().ToUtf8(), "Кличка собаки?");
  EXPECT_EQ(copy->GetAnswer().ToUtf8(), "Шарик");
  EXPECT_NE(operation->GetProtectedZonePassword().ToUtf8(), "секрет");

  // A text that was never protected does not pass for one.
  copy->SetProtectedAnswer(u"Шарик");
  EXPECT_TRUE(copy->GetAnswer().isEmpty());
}

TEST_F(Activation, TheFactoryMakesAnEmptyOperationWhosePlainPasswordGoesOutProtected) {
  const Processor::AutoRef<Stelvarin::ActivateKPVOperation> operation =
      Stelvarin::CreateActivateKPVOperation();
  EXPECT_EQ(operation->GetFlags(), 0u);
  for (const String& text : {operation->GetSource(), operation->GetZonePassword(),
                             operation->GetQuestion(), operation->GetAnswer()}) {
    EXPECT_TRUE(text.isEmpty());
  }
  EXPECT_TRUE(operation->GetProtectedZonePassword().isEmpty());
  operation->SetZonePassword(u"секрет");
  EXPECT_EQ(operation->GetZonePassword().ToUtf8(), "секрет");
  EXPECT_NE(operation->GetProtectedZonePassword().ToUtf8(), "секрет");
  EXPECT_EQ(Plain(operation->GetProtectedZonePassword()).ToUtf8(), "секрет");
}

TEST_F(Activation, ACancelDuringTheRoutineCountsAsCancelledAndWithoutARoutineItFails) {
  const auto operation = Processor::MakeRef<ActivateKPVOperationImpl>();
  Stelvarin::SetActivateKeepvault([&](const Stelvarin::KeepvaultActivation&) {
    operation->Cancel();
    return true;
  });
  operation->SetFlags(Stelvarin::kWriteBoot);
  EXPECT_EQ(operation->GetResult(nullptr), BatchResult::kCancelled);
  EXPECT_EQ(traced.size(), 1u);
  operation->Finish();

  traced.clear();
  Stelvarin::SetActivateKeepvault({});
  const auto alone = Processor::MakeRef<ActivateKPVOperationImpl>();
  EXPECT_EQ(alone->GetResult(nullptr), BatchResult::kFailed);
  ASSERT_EQ(traced.size(), 2u);
  EXPECT_EQ(traced[1].code, 126);
}

}  // namespace
