// The product's wizards on the in-memory screen, driven by keys as a user would: the test machine,
// the product's application, the wizard and the steps that every wizard's test takes.
//
// A fixture derives from WizardFixture<Wizard>, makes its disks on `machine_` and then calls
// OpenUi(), which creates the application over them and registers the product's wizards.
#pragma once

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "app/disks/da_browser.h"
#include "app/disks/da_lists.h"
#include "app/shell/quillon_app.h"
#include "app/wizards/backup_file_page.h"
#include "app/wizards/backup_place_browser.h"
#include "app/wizards/backup_source_file_list.h"
#include "app/wizards/backup_subwizard.h"
#include "app/wizards/product_wizards.h"
#include "app/wizards/restore_wizard.h"
#include "app/wizards/subwizard_dialog.h"
#include "engine/core/da_api.h"
#include "framework/text/trace_dispatcher.h"
#include "gui/browser/file_browser.h"
#include "gui/browser/file_name_field.h"
#include "gui/browser/icon_group.h"
#include "gui/dialogs/message_box.h"
#include "gui/lists/text_field.h"
#include "gui/lists/tree_list.h"
#include "gui/richtext/text_view.h"
#include "gui/widgets/mark_buttons.h"
#include "gui/wizard/password_page.h"
#include "gui/wizard/wizard_button.h"
#include "operations/backup/helpers.h"
#include "operations/backup/keepvault_password.h"
#include "operations/model/regions.h"
#include "product_ui.h"
#include "runtime/scheduler/scheduler.h"
#include "support/command.h"
#include "support/disk_images.h"
#include "support/file_tree.h"
#include "support/machine/test_machine.h"
#include "support/ui/corvane_ui.h"
#include "support/ui/test_ui.h"

namespace wizards_test {

// The first window of a class under a window, or the window itself, in the order of the tree.
template <class Window>
Window* FindIn(UiWindow* window) {
  if (!window) return nullptr;
  if (auto* match = dynamic_cast<Window*>(window)) return match;
  for (UiWindow* child = window->getFirst(); child; child = child->getNext()) {
    if (Window* inner = FindIn<Window>(child)) return inner;
  }
  return nullptr;
}

// Every window of a class under a window, the window itself first, in the order of the tree.
template <class Window>
std::vector<Window*> AllIn(UiWindow* window) {
  std::vector<Window*> found;
  std::function<void(UiWindow*)> walk = [&](UiWindow* at) {
    if (auto* match = dynamic_cast<Window*>(at)) found.push_back(match);
    for (UiWindow* child = at->getFirst(); child; child = child->getNext()) walk(child);
  };
  if (window) walk(window);
  return found;
}

// A sector's number as the boxes write it in the program's locale, in groups of three digits
// apart by a no-break space.
inline std::string SectorText(uint64_t sector) {
  std::string digits = std::to_string(sector);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, "\u00A0");
  return digits;
}

// The text of the first rich-text view under a window.
inline std::string TextIn(UiWindow* window) {
  CvTextView* view = nullptr;
  for (UiWindow* child = window ? window->getFirst() : nullptr; child && !view;
       child = child->getNext()) {
    view = FindIn<CvTextView>(child);
  }
  return view ? UiString(view->textLayout().wholeText()).toUtf8() : std::string();
}

// The texts of every rich-text view under a window, a line each.
inline std::string AllTextIn(UiWindow* window) {
  std::string text;
  for (CvTextView* view : AllIn<CvTextView>(window)) {
    if (view != window) text += UiString(view->textLayout().wholeText()).toUtf8() + "\n";
  }
  return text;
}

// The radio button of a caption under a window.
inline UiRadioButton* RadioIn(UiWindow* window, const std::string& caption) {
  for (UiRadioButton* radio : AllIn<UiRadioButton>(window)) {
    if (radio->getText().toUtf8() == caption) return radio;
  }
  return nullptr;
}

// `script` written to `file` and run by the program that runs scripts over `disks`, its options
// of disk images ("--disk", image, "--disk-ro", image, ...).
inline support::CommandResult RunScriptProgram(const support::Path& file, std::string_view script,
                                               const support::Command& disks) {
  support::WriteFile(file, TextBytes(script));
  support::Command command = {PROGRAM_FOLDER "/stelvarin-script"};
  command.insert(command.end(), disks.begin(), disks.end());
  command.insert(command.end(), {"run", file.string()});
  return support::RunCommand(command);
}

// The image of the disk `source` backed up into C:\z.svb on `archives` by the script program,
// with `count` of its sectors from `failing_sector` on failing: the run skips them and ends with
// status 1.
inline support::CommandResult BackUpOverFailingSector(
    const support::Path& archives, const support::Path& source, uint64_t failing_sector,
    const std::string& what = "<archive><file>C:\\z.svb</file></archive><source disk='2'/>",
    uint64_t count = 1) {
  const support::Path folder = archives.parent_path();
  const support::Path failing = folder / "failing.txt";
  support::WriteFile(failing, TextBytes(source.string() + " " + std::to_string(failing_sector) +
                                        " " + std::to_string(count) + "\n"));
  setenv("STELVARIN_FAILING_SECTORS", failing.c_str(), 1);
  const support::CommandResult made =
      RunScriptProgram(folder / "zeros.xml", "<backup>" + what + "</backup>",
                       {"--disk", archives, "--disk-ro", source});
  unsetenv("STELVARIN_FAILING_SECTORS");
  return made;
}

// The same, with the first sector of the source that holds 512 bytes of 0x5A failing, as a file of
// that content has it.
inline support::CommandResult BackUpOverAFailingSector(
    const support::Path& archives, const support::Path& source,
    const std::string& what = "<archive><file>C:\\z.svb</file></archive><source disk='2'/>") {
  const Bytes disk = support::ReadFile(source);
  const Bytes plan(512, 0x5A);
  const auto at = std::search(disk.begin(), disk.end(), plan.begin(), plan.end());
  if (at == disk.end()) return {.status = -1, .err = "no sector of 0x5A on " + source.string()};
  return BackUpOverFailingSector(archives, source, (at - disk.begin()) / 512, what);
}

// Every byte of a disk image.
inline std::string Contents(const support::Path& image) {
  std::ifstream file(image, std::ios::binary);
  std::string bytes(std::filesystem::file_size(image), '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// The disk of that BIOS number among a disk view's top items.
inline std::unique_ptr<CvBrowserItem> DiskItem(CvBrowser& view, size_t index) {
  size_t seen = 0;
  for (auto walk = view.createIterator(nullptr); walk && walk->isValid(); walk->next()) {
    if (!CvDaBrowser::isDisk(*walk->current())) continue;
    if (seen++ == index) return walk->current()->clone();
  }
  return nullptr;
}

// The item of the partition of a disk view that has the letter ('*' for the Keepvault), or with
// `whole` that of its disk.
inline std::unique_ptr<CvBrowserItem> PartitionItem(CvDaBrowser& disks, char letter,
                                                    bool whole = false) {
  for (auto disk = disks.createIterator(nullptr); disk && disk->isValid(); disk->next()) {
    const std::unique_ptr<CvBrowserItem> owner = disk->current()->clone();
    for (auto part = disks.createIterator(owner.get()); part && part->isValid(); part->next()) {
      const auto partition =
          Processor::Query<DaProcessor::Partition>(CvDaBrowser::holderOf(*part->current()));
      if (!partition) continue;
      if ((letter == '*' && partition->IsKeepvault()) || partition->GetLetter() == letter) {
        return whole ? owner->clone() : part->current()->clone();
      }
    }
  }
  return nullptr;
}

// The first item under `parent` of a disk view that `is` holds for, such as
// CvDaBrowser::isPartition.
inline std::unique_ptr<CvBrowserItem> FirstUnder(CvBrowser& view, const CvBrowserItem& parent,
                                                 bool (*is)(const CvBrowserItem&)) {
  for (auto walk = view.createIterator(&parent); walk && walk->isValid(); walk->next()) {
    if (is(*walk->current())) return walk->current()->clone();
  }
  return nullptr;
}

// What the traces said since the last Clear, while one is recording.
class TraceRecorder {
 public:
  TraceRecorder() {
    text().clear();
    Processor::trace_register_sink(Record);
  }
  ~TraceRecorder() { Processor::trace_unregister_sink(Record); }
  TraceRecorder(const TraceRecorder&) = delete;
  TraceRecorder& operator=(const TraceRecorder&) = delete;

  static std::string& text() {
    static std::string traced;
    return traced;
  }
  // How often the text holds `part`.
  static int Count(std::string_view part) {
    int count = 0;
    for (size_t at = text().find(part); at != std::string::npos; at = text().find(part, at + 1)) {
      ++count;
    }
    return count;
  }

 private:
  static void Record(int, int, int, const Processor::String& line) {
    text() += line.ToUtf8() + '\n';
  }
};

// Types a name into a file-name field that has the focus and waits until the field has looked it
// up.
inline void TypeName(support::TestUi& ui, CvFileNameField& field, std::u16string_view name) {
  field.setText(UiString());
  ui.Type(name);
  ui.Wait(150);
  for (int turn = 0; turn < 2000 && (field.isPending() || field.isResolving()); ++turn) {
    ThreadSleep(1);
    ui.RunToIdle();
  }
}

// Answers each message box that the window shows while a test drives its pages, as a user who
// watches the screen would, on the window's idle turns until End or the end of its scope: `answer`
// is given the box's text and presses the keys. A turn still due after End leaves later boxes
// alone.
class BoxesMeanwhile {
 public:
  BoxesMeanwhile(support::TestUi& ui, std::function<void(const std::string& text)> answer)
      : turn_(std::make_shared<std::function<void()>>()) {
    *turn_ = [&ui, answer = std::move(answer), weak = std::weak_ptr(turn_)] {
      const auto held = weak.lock();
      if (!held) return;
      if (auto* box = dynamic_cast<CvMessageBox*>(ui.app()->getModalWindow())) {
        answer(AllTextIn(box));
      }
      ui.WhenIdle(*held);
    };
    ui.WhenIdle(*turn_);
  }
  BoxesMeanwhile(const BoxesMeanwhile&) = delete;
  BoxesMeanwhile& operator=(const BoxesMeanwhile&) = delete;

  void End() { turn_.reset(); }

 private:
  std::shared_ptr<std::function<void()>> turn_;
};

// The Keepvault's password file for `text`, as the Keepvault wizard writes it.
inline Bytes KeepvaultPasswordFile(std::u16string_view text) {
  const Processor::String line = DaProcessor::ProtectedForm(Processor::String(text));
  const auto* bytes = reinterpret_cast<const uint8_t*>(line.getBuffer());
  return Bytes(bytes, bytes + line.length() * sizeof(char16_t));
}

// The files of a Keepvault that `text` protects: its password file alone.
inline support::FileTree ProtectedKeepvaultFiles(std::u16string_view text) {
  return {{UiString(DaProcessor::KeepvaultPasswordFileName).toUtf8(), KeepvaultPasswordFile(text)}};
}

// Makes the last item of the class that a file browser lists beside the drives its current item,
// such as a Keepvault (CvBackupPlace) or the entry that stands for one still to be made
// (CvBackupPlaceRoot); false where it lists none.
template <class Place = CvBackupPlace>
bool ChooseListed(CvFileBrowser& files) {
  std::unique_ptr<CvBrowserItem> place;
  for (auto walk = files.createIterator(nullptr); walk && walk->isValid(); walk->next()) {
    if (dynamic_cast<const Place*>(walk->current())) place = walk->current()->clone();
  }
  if (!place) return false;
  files.setCurrentItem(place.get(), true);
  return true;
}

template <class Wizard>
class WizardFixture : public testing::Test {
 protected:
  // `shots` begins the name of each screenshot.
  // Each test begins without the program's boxes, as in a process of its own: an earlier test of
  // this process may have left them installed.
  explicit WizardFixture(std::string shots) : shots_(std::move(shots)) {
    uiSetCorvaneHooks({});
    da_api_init();
  }
  ~WizardFixture() override {
    CloseWizard();
    if (ui_) app().destroy();
    ui_.reset();
  }

  // The application over the machine's disks as they are now.
  void OpenUi(bool memory_registry = false) {
    ui_ = std::make_unique<support::TestUi>(ProductUiOptions(memory_registry));
    app().create();
    RegisterProductWizards();
  }
  QuillonApp& app() { return *QuillonApp::of(ui_->app()); }

  // Shows the wizard: the one given, or a new one of its class made for the shell.
  void Start(std::unique_ptr<Wizard> wizard = nullptr) {
    CloseWizard();
    ui_->Show();
    // The test's bare window owns the wizard; on the program's desktop it would lie over every
    // frame, so it is shown only to be its owner and then stands aside.
    ui_->shell()->hide();
    if constexpr (std::is_constructible_v<Wizard, decltype(ui_->shell())>) {
      if (!wizard) wizard = std::make_unique<Wizard>(ui_->shell());
    }
    wizard_ = std::move(wizard);
    wizard_->create();
    wizard_->show(PLACEMENT_SCREEN);
    GiveFocus();
    ui_->RunToIdle();
  }
  // The wizard takes the focus as the program's window takes it: its focused control knows it.
  void GiveFocus() {
    ui_->Focus(*wizard_);
    EXPECT_TRUE(Focused()->hasFocus());
  }
  void CloseWizard() {
    if (wizard_) wizard_->destroy();
    wizard_.reset();
  }
  // Cancel, and the wizard closed.
  void Cancel() {
    Press(platform::Key::kEscape);
    Settle();
    CloseWizard();
  }

  // The keys go to the wizard, as its modal run would have them.
  void TakeKeys() {
    if (!ui_->app()->getModalWindow() && !ui_->app()->core().focus_window) wizard_->setFocus();
  }
  // Lets workers and timers run until the screen is quiet.
  void Settle() {
    for (int turn = 0; turn < 50; ++turn) {
      ThreadSleep(1);
      ui_->RunToIdle();
    }
  }
  void Press(platform::Key key) {
    TakeKeys();
    ui_->Press(key);
    Settle();
  }
  UiWindow* Focused() {
    UiWindow* focus = wizard_.get();
    while (focus->getFocus()) focus = focus->getFocus();
    return focus;
  }
  // Tab until the window has the focus.
  void FocusOn(UiWindow* window, int tabs = 30) {
    for (int tab = 0; tab < tabs && Focused() != window; ++tab) Press(platform::Key::kTab);
    ASSERT_EQ(Focused(), window);
  }
  // Types a size into the wizard's size spinner (of the wizards that have one); leaving the field
  // takes the text.
  void TypeSize(const std::u16string& text) {
    UiTextField* field = wizard_->sizeSpinner()->spinner()->getField();
    FocusOn(field);
    field->setText(UiString());
    TakeKeys();
    ui_->Type(text);
    FocusOn(wizard_->nextButton());
  }
  // Tab leads to the button, which Space presses.
  void PressButton(UiWindow* button) {
    FocusOn(button);
    Press(platform::Key::kSpace);
  }
  void Next() { PressButton(wizard_->nextButton()); }
  // Enter, which the page's default button takes, once for each of `pages`: after each the wizard
  // is to stand on that page.
  testing::AssertionResult EnterThrough(std::initializer_list<int> pages) {
    int step = 0;
    for (const int page : pages) {
      Press(platform::Key::kEnter);
      ++step;
      if (wizard_->getCurrent() != page) {
        return testing::AssertionFailure()
               << "Enter " << step << " led to page " << wizard_->getCurrent() << ", not " << page;
      }
    }
    return testing::AssertionSuccess();
  }

  void Back() { PressButton(wizard_->backButton()); }

  // Types a path into the name field of the archive page shown.
  void Choose(std::u16string_view path) {
    auto* page = dynamic_cast<CvBackupFilePage*>(wizard_->currentPage());
    ASSERT_NE(page, nullptr);
    CvFileNameField* field = page->selector()->nameField();
    // Tab leads from the folders to the name.
    FocusOn(field->getField(), 12);
    TakeKeys();
    TypeName(*ui_, *field, path);
    Settle();
  }
  // The text of the password field on the page shown, or "no page" where it asks for none.
  std::string PasswordText() {
    auto* page = dynamic_cast<CvPasswordPage*>(wizard_->currentPage());
    return page ? page->passwordField()->getText().toUtf8() : "no page";
  }
  // Sets the password field of the page shown to `text`.
  void SetPassword(std::u16string_view text) {
    auto* page = dynamic_cast<CvPasswordPage*>(wizard_->currentPage());
    ASSERT_NE(page, nullptr);
    page->passwordField()->setText(UiString(text));
  }
  // Makes the Keepvault that the archive page lists beside the drives the file browser's choice.
  void ChoosePlace() {
    Settle();
    ASSERT_TRUE(ChooseListed(*wizard_->fileBrowser())) << "no Keepvault listed";
    Settle();
    ASSERT_TRUE(wizard_->isPlaceSelected());
  }
  // On the archive page: the file at `path`, or the Keepvault where `path` is empty.
  void ChooseArchive(std::u16string_view path) {
    if (path.empty()) {
      ChoosePlace();
    } else {
      Choose(path);
    }
  }
  // Answers the next message box with the key, keeping its text ("no box" when none is shown)
  // and, when asked, its title.
  void AnswerBox(std::string* text, const std::string& shot = "box",
                 platform::Key key = platform::Key::kEnter, std::string* title = nullptr) {
    ui_->WhenIdle([this, text, shot, key, title] {
      auto* box = dynamic_cast<CvMessageBox*>(ui_->app()->getModalWindow());
      if (text) *text = box ? TextIn(box) : "no box";
      if (title) *title = box ? box->getTitle().toUtf8() : "no box";
      Shot(shot);
      ui_->Press(key);
    });
  }
  // Answers the next message box with a click on its button of that bit, keeping its text.
  void AnswerBoxWith(std::string* text, uint32_t button, const std::string& shot = "box") {
    ui_->WhenIdle([this, text, shot, button] {
      auto* box = dynamic_cast<CvMessageBoxImpl*>(ui_->app()->getModalWindow());
      if (text) *text = box ? TextIn(box) : "no box";
      Shot(shot);
      UiWindow* answer = box ? box->buttonOf(button) : nullptr;
      if (answer) {
        ui_->Click(*answer);
      } else {
        ui_->Press(platform::Key::kEscape);
      }
    });
  }
  // Enter, answering each message box that comes of it with the key as it comes, up to six: their
  // texts, in turn. Each box's screenshot is `shot` and its number. With `buttons`, the button bits
  // (MessageBoxRequest's) that each box shows.
  std::vector<std::string> EnterAnsweringBoxes(platform::Key key, const std::string& shot,
                                               std::vector<uint32_t>* buttons = nullptr,
                                               std::vector<std::string>* titles = nullptr) {
    return EnterAnsweringBoxes([key](const std::string&) { return key; }, shot, buttons, titles);
  }
  // For the call below: answers each box whose text holds `question` with the button `tabs`
  // presses of Tab away from the first (Retry), counting them in `asked`, and every other box with
  // `other`.
  std::function<platform::Key(const std::string&)> Answering(std::string question, int tabs,
                                                             platform::Key other, int& asked) {
    return [this, question = std::move(question), tabs, other, &asked](const std::string& text) {
      if (text.find(question) == std::string::npos) return other;
      ++asked;
      for (int tab = 0; tab < tabs; ++tab) ui_->Press(platform::Key::kTab);
      return platform::Key::kSpace;
    };
  }
  // The same, with the key that `key_for` gives for each box's text.
  std::vector<std::string> EnterAnsweringBoxes(
      std::function<platform::Key(const std::string&)> key_for, const std::string& shot,
      std::vector<uint32_t>* buttons = nullptr, std::vector<std::string>* titles = nullptr) {
    struct Watch {
      std::vector<std::string> boxes;
      std::vector<uint32_t> buttons;
      std::vector<std::string> titles;
      int turns = 0;
      std::function<void()> answer;
    };
    // The watch ends with this call: a turn of it that is still due afterwards does nothing.
    const auto watch = std::make_shared<Watch>();
    watch->answer = [this, key_for = std::move(key_for), shot, weak = std::weak_ptr<Watch>(watch)] {
      const std::shared_ptr<Watch> held = weak.lock();
      if (!held) return;
      if (auto* box = dynamic_cast<CvMessageBox*>(ui_->app()->getModalWindow())) {
        uint32_t shown = 0;
        if (auto* with_buttons = dynamic_cast<CvMessageBoxImpl*>(box)) {
          for (uint32_t bit = 1; bit & MessageBoxRequest::kButtonMask; bit <<= 1) {
            if (with_buttons->buttonOf(bit)) shown |= bit;
          }
        }
        held->buttons.push_back(shown);
        held->titles.push_back(box->getTitle().toUtf8());
        held->boxes.push_back(AllTextIn(box));
        Shot(shot + std::to_string(held->boxes.size()));
        ui_->Press(key_for(held->boxes.back()));
      }
      if (++held->turns < 5000 && held->boxes.size() < 6) ui_->WhenIdle(held->answer);
    };
    ui_->WhenIdle(watch->answer);
    Press(platform::Key::kEnter);
    if (buttons) *buttons = watch->buttons;
    if (titles) *titles = watch->titles;
    return watch->boxes;
  }
  // Enter, answering the message box that it brings with the key; the box's text ("no box" when
  // none is shown).
  std::string EnterWithBox(const std::string& shot = "box",
                           platform::Key key = platform::Key::kEnter,
                           std::string* title = nullptr) {
    std::string text;
    AnswerBox(&text, shot, key, title);
    Press(platform::Key::kEnter);
    return text;
  }
  // Proceed on the summary; the closing message.
  std::string Proceed() { return EnterWithBox("closing"); }
  // Enter, which is to lead to the summary, and Proceed there: the closing message, or the page
  // that Enter led to instead.
  std::string NextAndProceed() {
    Press(platform::Key::kEnter);
    if (wizard_->getCurrent() != kSummaryPage) {
      return "Enter led to page " + std::to_string(wizard_->getCurrent()) + ", not the summary";
    }
    return Proceed();
  }
  void Shot(const std::string& name) { ui_->Screenshot(shots_ + name); }
  // The partitions of the machine's first disk in the order of their starts, the extended ones
  // left out.
  std::vector<support::PartitionEntry> DiskTable() const {
    auto entries = support::ReadPartitionTable(machine_.Image(0));
    std::erase_if(entries, [](const support::PartitionEntry& entry) {
      return entry.type == 0x05 || entry.type == 0x0F;
    });
    std::ranges::sort(entries, {}, &support::PartitionEntry::start);
    return entries;
  }
  // fsck.fat -n over a partition of the first disk, copied out of it.
  testing::AssertionResult FatIsClean(const support::PartitionEntry& entry) const {
    const support::Path volume = machine_.scratch().path() / "volume.img";
    support::ExtractPartition(machine_.Image(0), entry, volume);
    return support::CommandSucceeds({"fsck.fat", "-n", volume.string()});
  }
  // Ticks the partition of the letter in a backup's disk page.
  template <class Backup>
  void TickPartition(Backup& backup, char letter) {
    CvDaBrowser& disks = *backup.diskBrowser();
    const std::unique_ptr<CvBrowserItem> item = PartitionItem(disks, letter);
    ASSERT_NE(item, nullptr) << "no " << letter << ':';
    disks.checkItem(*item, 0, true, CvBrowser::CHECK_ON);
    Settle();
  }
  // From a backup's mode page to its summary, a full backup over the archive that stands there
  // when `over_archive`, the question about it shot as `shot`.
  void ModeThroughToSummary(bool over_archive, const std::string& shot) {
    if (over_archive) {
      ClickRadio("Создание полного архива");
      ASSERT_THAT(EnterWithBox(shot, platform::Key::kEnter),
                  testing::HasSubstr("Перезаписать выбранный файл?"));
    } else {
      Press(platform::Key::kEnter);
    }
    ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kOptionsPage);
    ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kCommentPage}));
    Next();
    ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  }
  // A click on the check box in the header of the group of `item`, a disk of `table`, which must
  // have one.
  void ClickGroupBox(CvDaPartitionList& table, const CvBrowserItem& item) {
    auto* group = dynamic_cast<CvIconGroup*>(table.findGroupByItem(&item));
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(group->hasCheckBox());
    const UiRectangle box = group->checkRect();
    ui_->Click(table, group->toWindow({box.x + box.w / 2, box.y + box.h / 2}));
    Settle();
  }
  void ClickRadio(const std::string& caption) {
    UiRadioButton* radio = RadioIn(wizard_.get(), caption);
    ASSERT_NE(radio, nullptr) << caption;
    ui_->Click(*radio);
    Settle();
  }
  // A click on the row of `item` in `tree`, brought into view: on the box that opens it, or on its
  // check box.
  void ClickTreeRow(UiTreeList& tree, UiTreeItem& item, bool expand_box) {
    tree.makeItemVisible(&item);
    Settle();
    const UiPoint at = tree.getPosition();
    const int x = expand_box ? item.getX() - tree.getIndent() + 2 : item.getX() + 6;
    ui_->Click(tree, {x + at.x, item.getY() + at.y + item.getHeight(tree) / 2});
    Settle();
  }
  // A click on the check box of the row below `parent` that shows `text`, which ticks it.
  void TickTreeRow(UiTreeList& tree, UiTreeItem& parent, std::u16string_view text) {
    UiTreeItem* row = parent.getFirst();
    while (row && row->getText().view() != text) row = row->getNext();
    ASSERT_NE(row, nullptr) << UiString(text).toUtf8();
    ClickTreeRow(tree, *row, false);
    EXPECT_EQ(row->getCheck(), 1) << UiString(text).toUtf8();
  }
  // From a backup's kind page: a backup of the user's files with D:\\DOCS ticked, on to the
  // exclusion page.
  template <class Backup>
  void TickDocsThroughToExclusion(Backup& backup) {
    ClickRadio("Мои данные");
    ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kFilesPage}));
    const auto sources = backup.sourceBrowser();
    const auto folder = itemForPath(*sources, u"D:\\DOCS");
    ASSERT_NE(folder, nullptr);
    sources->checkItem(*folder, 0, true, CvBrowser::CHECK_ON);
    Settle();
    Next();
    ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kExclusionPage);
  }

  // From a disk restore's source page: the archive's disk `source` onto the disk `target`, on to
  // the page that offers another item.
  template <class Restore>
  void DiskOntoDisk(Restore& restore, size_t source, size_t target) {
    auto* sources = restore.sourceView();
    sources->checkItem(*DiskItem(*sources, source), 0, true, CvBrowser::CHECK_ON);
    Settle();
    ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kDiskTargetPage}));
    auto* targets = restore.targetView();
    targets->mark(CvBrowser::MARK_SELECTED, *DiskItem(*targets, target), true, true);
    Settle();
    ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kAnotherItemPage}));
  }

  std::string shots_;
  support::TestMachine machine_;
  std::unique_ptr<support::TestUi> ui_;
  std::unique_ptr<Wizard> wizard_;
};

}  // namespace wizards_test
