#include "app/shell/quillon_app.h"

#include <gmock/gmock.h>

#include "engine/core/da_api.h"
#include "support/machine/test_machine.h"
#include "support/ui/test_ui.h"

#include <string>
#include <vector>

namespace {

struct Case {
  std::vector<std::string> line;
  QuillonApp::Switches expected;
};

QuillonApp::Switches Parse(std::vector<std::string> line) {
  std::vector<char*> arguments;
  for (std::string& argument : line) arguments.push_back(argument.data());
  return QuillonApp::parseSwitches(static_cast<int>(arguments.size()), arguments.data());
}

TEST(Switches, TheFirstRecognisedOneWins) {
  const std::vector<Case> cases = {
      {{"stelvarin"}, {}},
      // The program's own name is never a switch.
      {{"/delete_hidden"}, {}},
      {{"p", "-video", "sdl", "/mount:D"}, {QuillonApp::kMount, u"D", 0}},
      {{"p", "/mount:C", "/delete_hidden"}, {QuillonApp::kMount, u"C", 0}},
      {{"p", "-restore:"}, {QuillonApp::kRestore, u"", 0}},
      {{"p", "/restore:архив.tib", "/mount:C"}, {QuillonApp::kRestore, u"архив.tib", 0}},
      {{"p", "-delete_hidden", "/restore:X"}, {0, u"", QuillonApp::kDeleteHidden}},
      {{"p", "/delete_hidden"}, {0, u"", QuillonApp::kDeleteHidden}},
      // Near misses are the toolkit's, or nobody's.
      {{"p", "/mount", "mount:C", "/delete_hiddenX", "+restore:X"}, {}},
  };
  for (const Case& test : cases) {
    const QuillonApp::Switches found = Parse(test.line);
    EXPECT_EQ(found.launch_mode, test.expected.launch_mode) << test.line.back();
    EXPECT_EQ(found.launch_argument.toUtf8(), test.expected.launch_argument.toUtf8())
        << test.line.back();
    EXPECT_EQ(found.start_flags, test.expected.start_flags) << test.line.back();
  }
}

// A machine of one disk without a Keepvault, and the application over it.
class OnAMachine : public testing::Test {
 protected:
  OnAMachine() {
    da_api_init();
    machine_.AddDisk(64 * kMiB, {{{2048, 65536, 0x06}, support::VolumeType::kFat16}});
    ui_ = std::make_unique<support::TestUi>(support::TestUiOptions{
        .make_app = [](support::TestUi& ui, const support::TestUiOptions& options) {
          return std::unique_ptr<UiApp>(new support::TestApp<QuillonApp>(ui, options));
        }});
    app().create();
  }
  ~OnAMachine() override {
    QuillonApp::setKeepvaultRemoval({});
    app().destroy();
    ui_.reset();
  }

  QuillonApp& app() { return *QuillonApp::of(ui_->app()); }

  support::TestMachine machine_;
  std::unique_ptr<support::TestUi> ui_;
};

TEST_F(OnAMachine, TheComputerIsOpenedOnAWorkerAndItsStateFollows) {
  // The model is opened silently: no computer yet.
  EXPECT_EQ(app().computerState(), QuillonApp::kClosed);
  const DaValue computer = app().openComputer({}, 0);
  EXPECT_NE(computer.As<uint32_t>(), 0u);
  EXPECT_EQ(app().computerState(), QuillonApp::kOpen);
  EXPECT_TRUE(app().closeComputer(computer));
  EXPECT_EQ(app().computerState(), QuillonApp::kClosed);
}

TEST_F(OnAMachine, ACommitThatBeginsForgetsAnEarlierCancel) {
  app().setUserCancelled();
  EXPECT_TRUE(app().isCancelled());
  app().runCommit(false);
  EXPECT_FALSE(app().isCancelled());
}

TEST_F(OnAMachine, WithoutAKeepvaultThereIsNothingToRemove) {
  bool removal_ran = false;
  QuillonApp::setKeepvaultRemoval([&](QuillonApp&) { return removal_ran = true; });
  EXPECT_FALSE(app().findKeepvault());
  EXPECT_FALSE(app().deleteHiddenPartition());
  EXPECT_FALSE(removal_ran);
}

}  // namespace
