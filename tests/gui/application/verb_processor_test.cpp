/*
 * Sends hand-built update and command selectors to a verb processor's core and to a command
 * processor, and reads the outcome from what small fakes record. In the verb tests Widget serves
 * both as the sender and as a bound target, while Handler is the code behind a verb. Their answers
 * differ, 1 and 5, and 0 means that nobody took the command, so a return value tells who gave it.
 * In the command processor tests Operation writes its runs and its destruction to one log, which
 * shows order and ownership together.
 */
#include "gui/application/verb_processor.h"

#include <gmock/gmock.h>

#include "gui/application/application.h"
#include "gui/application/command_processor.h"
#include "support/ui/test_ui.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Records the state commands that a verb's update sends it, and takes its command.
class Widget : public UiObject {
 public:
  UiResult onDefault(const UiMessage& message) override {
    if (message.type() == SEL_COMMAND) {
      received.push_back(message.id());
      return answer;
    }
    // The whole message is kept, not just its id, so that a test can look at the sender and the
    // data as well.
    if (message.type() == SEL_UPDATE) updates.push_back(message);
    return answer;
  }
  std::vector<UiMessageId> received;
  std::vector<UiMessage> updates;
  UiResult answer = 1;
};

class Handler : public Processor::VerbHandler {
 public:
  // The log is held by reference and must outlive the use of the handler, which the verb processor
  // owns.
  explicit Handler(std::vector<std::string>& log) : log_(log) {}
  int32_t Execute(std::string_view argument) override {
    log_.push_back("run " + std::string(argument));
    return 5;
  }
  void Update(Processor::VerbControl& control) override {
    // The two calls reach the widget as ID_CHECK and then ID_SHOW; the tests rely on that order.
    control.Check(true);
    control.Show(true);
  }

 private:
  std::vector<std::string>& log_;
};

class Verbs : public testing::Test {
 protected:
  // Members are built in the order they are declared: the verb processor needs the application,
  // and core_ is taken from the verb processor, so ui_ has to stay first.
  support::TestUi ui_{{.make_app = [](support::TestUi& ui, const support::TestUiOptions& options) {
    return std::unique_ptr<UiApp>(new support::TestApp<UiCorvaneApp>(ui, options));
  }}};
  Processor::AutoRef<CvVerbProcessor> verbs_ = Processor::MakeRef<CvVerbProcessor>(ui_.app());
  CvVerbProcessorCore* core_ = verbs_->getCore();
  Widget widget_;
  std::vector<std::string> log_;

  UiResult update(Processor::VerbId id) {
    return core_->handle(&widget_, uiSelector(SEL_UPDATE, id));
  }
  UiResult command(Processor::VerbId id, UiObject* sender) {
    return core_->handle(sender, uiSelector(SEL_COMMAND, id));
  }
};

TEST_F(Verbs, AVerbWithoutHandlerIsDisabledAndRunsNothing) {
  const Processor::VerbId id = verbs_->GetVerbId("create_image");
  // An update counts as handled even without a handler, because disabling the widget is itself the
  // answer.
  EXPECT_EQ(update(id), 1);
  EXPECT_THAT(widget_.received, ElementsAre(ID_DISABLE));
  EXPECT_EQ(command(id, &widget_), 0);
}

TEST_F(Verbs, AHandlerSetsTheStateAndRunsWithAnEmptyText) {
  verbs_->setHandler("help", std::make_unique<Handler>(log_));
  const Processor::VerbId id = verbs_->GetVerbId("help");
  update(id);
  EXPECT_THAT(widget_.received, ElementsAre(ID_CHECK, ID_SHOW));
  EXPECT_EQ(command(id, &widget_), 5);
  // By id the text is dropped, by name it is passed on.
  EXPECT_EQ(verbs_->Execute(id, "dropped"), 5);
  EXPECT_EQ(verbs_->Execute("help", "kept"), 5);
  // The entries come from the widget's command, from Execute by id and from Execute by name, in
  // that order.
  EXPECT_THAT(log_, ElementsAre("run ", "run ", "run kept"));
}

TEST_F(Verbs, ABindingReplacesTheHandlerForWidgetsAndNamesAlike) {
  // The handler is set first, so an empty log later proves that the binding hides it rather than
  // that there was none.
  verbs_->setHandler("about", std::make_unique<Handler>(log_));
  Widget window;
  constexpr UiMessageId kAbout = 300;
  verbs_->bind("about", &window, kAbout);
  const Processor::VerbId id = verbs_->GetVerbId("about");

  EXPECT_EQ(command(id, &widget_), 1);
  EXPECT_EQ(verbs_->Execute("about", "x"), 1);
  EXPECT_THAT(window.received, ElementsAre(kAbout, kAbout));
  EXPECT_THAT(log_, IsEmpty());

  // The widget's update reaches the target as it stands; by name, with the control as data.
  update(id);
  ASSERT_EQ(window.updates.size(), 1u);
  EXPECT_EQ(window.updates[0].sender, &widget_);
  EXPECT_EQ(window.updates[0].id(), kAbout);
  CvVerbControl control(&widget_);
  verbs_->Update("about", control);
  ASSERT_EQ(window.updates.size(), 2u);
  // A call by name has no widget behind it, so the sender is null and the target must reach the
  // control through the data.
  EXPECT_EQ(window.updates[1].sender, nullptr);
  EXPECT_EQ(window.updates[1].data, &control);

  // The target's own answer goes back to the caller, so a bound verb can still report its command
  // as not handled.
  window.answer = 0;
  EXPECT_EQ(command(id, &widget_), 0);
}

TEST_F(Verbs, AnIndirectBindingFollowsItsVariable) {
  UiObject* status_bar = nullptr;
  // The binding keeps the address of the variable, not its value, so status_bar must live as long
  // as the binding is used.
  verbs_->bindIndirect("toggle_statusbar", &status_bar, ID_TOGGLESHOWN);
  const Processor::VerbId id = verbs_->GetVerbId("toggle_statusbar");

  // Starts as something other than null, so that the null found afterwards must have been written
  // by findBinding. Its true result means that a binding exists, not that there is a target at
  // present.
  UiObject* target = &widget_;
  UiMessageId message = 0;
  EXPECT_TRUE(verbs_->findBinding(id, target, message));
  EXPECT_EQ(target, nullptr);
  EXPECT_EQ(message, ID_TOGGLESHOWN);
  // Without a target the widget is left alone, and the command ends at the core.
  EXPECT_EQ(update(id), 1);
  EXPECT_THAT(widget_.received, IsEmpty());
  EXPECT_EQ(command(id, &widget_), 0);

  Widget bar;
  // Setting the variable is enough; the next command finds the new target without another
  // bindIndirect.
  status_bar = &bar;
  EXPECT_EQ(command(id, &widget_), 1);
  EXPECT_THAT(bar.received, ElementsAre(ID_TOGGLESHOWN));
  EXPECT_FALSE(verbs_->findBinding(verbs_->GetVerbId("unbound"), target, message));
}

TEST_F(Verbs, IdsAboveTheLastRoutedOneReachNoHandler) {
  verbs_->setHandler("last", std::make_unique<Handler>(log_));
  // Together with "last" the loop makes kLastRoutedId names. With a limit of 3, for example,
  // "last", "1" and "2" would use up three ids and "beyond" would get 4.
  for (Processor::VerbId i = 1; i < CvVerbProcessorCore::kLastRoutedId; ++i)
    verbs_->GetVerbId(std::to_string(i));
  const Processor::VerbId beyond = verbs_->GetVerbId("beyond");
  EXPECT_EQ(beyond, CvVerbProcessorCore::kLastRoutedId + 1);
  // Setting a handler for such a verb is accepted, yet a command sent by id through the core does
  // not reach it.
  verbs_->setHandler("beyond", std::make_unique<Handler>(log_));
  EXPECT_EQ(command(beyond, &widget_), 0);
  EXPECT_THAT(log_, IsEmpty());
}

// ---- The command processor.

class Operation : public CvProcessorOperation {
 public:
  Operation(UiMessageId id, CvProcessor* processor, std::vector<UiMessageId>& log)
      : CvProcessorOperation(id, processor), log_(log) {}
  // Adding 10000 keeps a destruction apart from a run: operation 61 logs 61 when it runs and 10061
  // when it goes.
  ~Operation() override { log_.push_back(10000 + getId()); }
  UiResult execute(void* /*data*/) override {
    log_.push_back(getId());
    return 2;
  }
  UiResult update(UiObject* sender, void* /*data*/) override { return enableSender(sender, true); }

 private:
  std::vector<UiMessageId>& log_;
};

TEST(CommandProcessor, RoutesItsRangeToOperations) {
  // Declared outside the inner block because the processor deletes its operations when the block
  // ends, and their destructors still write here.
  std::vector<UiMessageId> log;
  Widget widget;
  {
    CvProcessor processor(nullptr, nullptr, 0);
    new Operation(61, &processor, log);
    new Operation(1061, &processor, log);
    new Operation(61, &processor, log);  // takes the place of the first
    EXPECT_EQ(processor.handle(&widget, uiSelector(SEL_COMMAND, 61)), 2);
    EXPECT_EQ(processor.handle(&widget, uiSelector(SEL_COMMAND, 1061)), 2);
    EXPECT_EQ(processor.handle(&widget, uiSelector(SEL_COMMAND, 1062)), 0);
    EXPECT_EQ(processor.handle(&widget, uiSelector(SEL_COMMAND, 60)), 0);
    EXPECT_EQ(processor.handle(&widget, uiSelector(SEL_COMMAND, 100)), 0);
    processor.handle(&widget, uiSelector(SEL_UPDATE, 61));
    // No operation has id 100, so the sender is disabled, while 61 enabled it through its own
    // update.
    processor.handle(&widget, uiSelector(SEL_UPDATE, 100));
    EXPECT_THAT(widget.received, ElementsAre(ID_ENABLE, ID_DISABLE));
    EXPECT_TRUE(processor.hasOperation(61));
    EXPECT_FALSE(processor.hasOperation(62));
  }
  // The first 10061 is the replaced operation, deleted as soon as the second 61 registers. Then
  // come the two runs, and the last two entries are the processor's destruction of what it still
  // owns.
  EXPECT_THAT(log, ElementsAre(10061, 61, 1061, 10061, 11061));
}

TEST(CommandProcessor, ItsTargetIsAskedFirst) {
  std::vector<UiMessageId> log;
  Widget target;
  Widget widget;
  constexpr UiMessageId kMessage = 500;
  CvProcessor processor(nullptr, &target, kMessage);
  new Operation(70, &processor, log);
  // The answer is the target's 1 and not the operation's 2, so operation 70 never ran.
  EXPECT_EQ(processor.handle(&widget, uiSelector(SEL_COMMAND, 70), &widget), 1);
  EXPECT_EQ(processor.handle(&widget, uiSelector(SEL_UPDATE, 70)), 1);
  EXPECT_THAT(target.received, ElementsAre(kMessage));
  ASSERT_EQ(target.updates.size(), 1u);
  // An update reaches the target under kMessage, so the id being asked about travels as the
  // integer data.
  EXPECT_EQ(target.updates[0].integer(), 70);
  EXPECT_EQ(target.updates[0].sender, &processor);
  EXPECT_THAT(log, IsEmpty());
}

}  // namespace
