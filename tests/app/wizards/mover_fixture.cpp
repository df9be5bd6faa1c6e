#include "mover_fixture.h"

#include <functional>

#include "app/disks/da_lists.h"
#include "app/wizards/product_wizards.h"
#include "engine/core/da_api.h"
#include "gui/dialogs/message_box.h"
#include "gui/lists/text_field.h"
#include "gui/richtext/text_view.h"
#include "gui/widgets/mark_buttons.h"
#include "gui/wizard/wizard_button.h"
#include "platform/machine.h"
#include "runtime/scheduler/scheduler.h"
#include "support/ui/corvane_ui.h"

namespace wizards_test {

support::TestUiOptions MoverOptions() {
  return {.make_registry = [] { return std::unique_ptr<UiRegistry>(new support::MemoryRegistry); },
          .make_app =
              [](support::TestUi& ui, const support::TestUiOptions& options) {
                return std::unique_ptr<UiApp>(new support::TestApp<QuillonApp>(ui, options));
              }};
}

std::vector<DaId> PendingOperations() {
  std::vector<DaId> commands;
  const DaScope saved({DaId::op_mode});
  da_api_set(DaId::op_mode, 1);
  for (da_api_set(DaId::op_next, 0); da_api_get(DaId::op_next); da_api_set(DaId::op_next, 1)) {
    commands.push_back(da_api_get(DaId::op_code).As<DaId>());
  }
  return commands;
}

std::string TextIn(UiWindow* window) {
  CvTextView* view = nullptr;
  std::function<void(UiWindow*)> find = [&](UiWindow* parent) {
    for (UiWindow* child = parent->getFirst(); child && !view; child = child->getNext()) {
      view = dynamic_cast<CvTextView*>(child);
      if (!view) find(child);
    }
  };
  if (window) find(window);
  return view ? UiString(view->textLayout().wholeText()).toUtf8() : std::string();
}

MoverFixture::MoverFixture() {
  da_api_init();
  platform::ThisMachine().power_switch = [this](platform::PowerAction action) {
    ++(action == platform::PowerAction::kPowerOff ? powered_off : restarted);
  };
}

MoverFixture::~MoverFixture() {
  if (wizard) {
    wizard->destroy();
    wizard.reset();
  }
  if (ui) app().destroy();
  ui.reset();
  platform::ThisMachine().power_switch = nullptr;
}

void MoverFixture::Start(std::unique_ptr<CvWizardDialog> made) {
  wizard = std::move(made);
  ui->Show();
  wizard->create();
  wizard->show(PLACEMENT_SCREEN);
  ui->RunToIdle();
}

void MoverFixture::Settle() {
  for (int turn = 0; turn < 50; ++turn) {
    ThreadSleep(1);
    ui->RunToIdle();
  }
}

void MoverFixture::Press(platform::Key key) {
  if (!ui->app()->getModalWindow() && !ui->app()->core().focus_window) wizard->setFocus();
  ui->Press(key);
  Settle();
}

UiWindow* MoverFixture::Focused() {
  UiWindow* focus = wizard.get();
  while (focus->getFocus()) focus = focus->getFocus();
  return focus;
}

void MoverFixture::Back() {
  for (int tab = 0; tab < 24 && Focused() != wizard->backButton(); ++tab)
    Press(platform::Key::kTab);
  ASSERT_EQ(Focused(), wizard->backButton());
  Press(platform::Key::kSpace);
}

void MoverFixture::ChooseRadio(int index) {
  for (int tab = 0; tab < 24 && !dynamic_cast<UiRadioButton*>(Focused()); ++tab) {
    Press(platform::Key::kTab);
  }
  ASSERT_NE(dynamic_cast<UiRadioButton*>(Focused()), nullptr);
  for (int up = 0; up < 12; ++up) Press(platform::Key::kUp);
  for (int down = 0; down < index; ++down) Press(platform::Key::kDown);
  Press(platform::Key::kSpace);
}

void MoverFixture::MoveInList(int steps) {
  const auto in_list = [this] {
    for (UiWindow* window = Focused(); window; window = window->getParent()) {
      if (dynamic_cast<CvDaListView*>(window)) return true;
    }
    return false;
  };
  for (int tab = 0; tab < 24 && !in_list(); ++tab) Press(platform::Key::kTab);
  ASSERT_TRUE(in_list());
  for (int step = 0; step < std::abs(steps); ++step) {
    Press(steps > 0 ? platform::Key::kDown : platform::Key::kUp);
  }
}

void MoverFixture::ToggleCheck() {
  for (int tab = 0; tab < 24 && !dynamic_cast<UiCheckButton*>(Focused()); ++tab) {
    Press(platform::Key::kTab);
  }
  ASSERT_NE(dynamic_cast<UiCheckButton*>(Focused()), nullptr);
  Press(platform::Key::kSpace);
}

void MoverFixture::TypeIntoField(std::u16string_view text) {
  for (int tab = 0; tab < 24 && !dynamic_cast<UiTextField*>(Focused()); ++tab) {
    Press(platform::Key::kTab);
  }
  ASSERT_NE(dynamic_cast<UiTextField*>(Focused()), nullptr);
  ui->Type(text);
  Settle();
}

void MoverFixture::FocusField(int index) {
  UiWindow* last = nullptr;
  for (int tab = 0; tab < 24 && index >= 0; ++tab) {
    Press(platform::Key::kTab);
    UiWindow* focused = Focused();
    if (dynamic_cast<UiTextField*>(focused) && focused != last) {
      last = focused;
      --index;
    }
  }
  ASSERT_LT(index, 0);
}

void MoverFixture::AnswerBox(std::string* text) {
  ui->WhenIdle([this, text] {
    UiWindow* box = ui->app()->getModalWindow();
    if (text) *text = dynamic_cast<CvMessageBox*>(box) ? TextIn(box) : "no box";
    ui->Press(platform::Key::kEnter);
  });
}

void MoverFixture::Screenshot(const std::string& name) { ui->Screenshot(name); }

std::string MoverFixture::DiskHash(size_t drive) const {
  return support::OutputOf({"sha256sum", machine.Image(drive)}).substr(0, 64);
}

}  // namespace wizards_test
