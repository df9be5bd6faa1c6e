// "Больше не показывать" across starts: the choice reaches the settings file, which an independent
// reader sees, and the next start answers the question without asking.
#include <gmock/gmock.h>

#include "dialog_ui.h"
#include "framework/batch/messenger.h"
#include "gui/application/registry.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/messenger.h"
#include "gui/widgets/mark_buttons.h"
#include "support/command.h"
#include "support/scratch.h"
#include "support/ui/file_registry.h"

namespace {

using platform::Key;
using Processor::MessageFlags;

using support::FileRegistry;

TEST(DontShow, IsKeptInTheSettingsFileForTheNextStart) {
  const support::ScratchDir scratch;
  const support::Path file = scratch / "stelvarin.ini";
  support::TestUiOptions options = dialogs_test::CorvaneOptions();
  options.make_registry = [&] { return std::make_unique<FileRegistry>(file); };
  const Processor::MessageRequest question{.id = 3,
                                           .code = 0x4000A,
                                           .message = u"Архив будет перезаписан.",
                                           .flags = MessageFlags::kIconWarning |
                                                    MessageFlags::kOfferDontShow |
                                                    MessageFlags::kOk | MessageFlags::kCancel};
  // The user ticks the box and presses OK.
  {
    support::TestUi ui(options);
    ui.Show();
    CvMessenger messenger(UiCorvaneApp::of(ui.app()));
    ui.WhenIdle([&] {
      auto* box = dynamic_cast<CvMessageBoxImpl*>(ui.app()->getModalWindow());
      ASSERT_TRUE(box && box->checkButton());
      ui.Click(*box->checkButton());
      ui.Press(Key::kEnter);
    });
    EXPECT_EQ(messenger.Ask(question), MessageFlags::kOk);
  }
  const std::string read = support::OutputOf({"python3", "-c",
                                              "import configparser, sys\n"
                                              "c = configparser.ConfigParser()\n"
                                              "c.optionxform = str\n"
                                              "c.read(sys.argv[1], encoding='utf-8')\n"
                                              "print(c['DontShow']['4000A'])\n",
                                              file.string()});
  EXPECT_EQ(read, "1\n");
  // A start that changes nothing keeps it.
  { support::TestUi ui(options); }
  // The next start answers unasked: a box would wait for a step that never comes.
  {
    support::TestUi ui(options);
    ui.Show();
    CvMessenger messenger(UiCorvaneApp::of(ui.app()));
    EXPECT_EQ(messenger.Ask(question), MessageFlags::kOk);
    EXPECT_EQ(CvMessageBox::showMessage({.owner = ui.shell(),
                                         .flags = MessageBoxRequest::kOfferDontShow,
                                         .text = u"Текст",
                                         .key = u"4000A"}),
              MessageBoxRequest::kOk);
  }
}

}  // namespace
