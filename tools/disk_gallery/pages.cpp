// The pages of the gallery, in the order of its tabs, and the dialogs that they open.
#include <memory>
#include <optional>

#include "app/disks/da_color_control.h"
#include "app/disks/da_graph_view.h"
#include "app/disks/da_lists.h"
#include "app/disks/disk_preview.h"
#include "app/disks/lock_dialog.h"
#include "app/disks/wizard_disk_items.h"
#include "gallery.h"
#include "gui/bars/toolbar.h"
#include "gui/toolkit/app.h"
#include "gui/widgets/button.h"
#include "gui/widgets/group_box.h"

namespace {

constexpr uint32_t kToolButton = BUTTON_TOOLBAR | FRAME_RAISED;
constexpr UiPadding kButtonPadding{8, 8, 3, 3};

// Runs once the next turn of the event loop finds nothing else to do.
class WhenIdle : public UiObject {
 public:
  WhenIdle(UiApp* app, std::function<void()> action) : action_(std::move(action)) {
    app->addChore(this, 1);
  }
  UiResult onDefault(const UiMessage& message) override {
    if (message.type() != SEL_CHORE) return 0;
    if (action_) std::exchange(action_, nullptr)();
    delete this;
    return 1;
  }

 private:
  std::function<void()> action_;
};

void CloseModal(UiApp& app) {
  UiWindow* modal = app.getModalWindow();
  if (!modal) return;
  app.stopModalFor(modal, 0);
  modal->hide();
}

// Saves the dialog that `show` opens and closes it, once it runs its own loop. An idle turn can
// come while the dialog is still being built (a wait for the disks runs the loop), before the
// dialog is modal: acting then would save the wrong picture and leave nobody to close the dialog,
// so until a new modal window is up the chore waits for the next idle turn.
class ModalSnapper {
 public:
  ModalSnapper(UiApp* app, DiskGalleryWindow::Snap snap)
      : app_(app), snap_(std::move(snap)), before_(app->getModalWindow()) {
    post();
  }
  // Once `show` has returned there is nothing left to save or close.
  ~ModalSnapper() { *over_ = true; }

 private:
  void post() {
    new WhenIdle(app_, [this, over = over_] {
      if (*over) return;
      UiWindow* modal = app_->getModalWindow();
      if (!modal || modal == before_) return post();
      *over_ = true;
      snap_({});
      CloseModal(*app_);
    });
  }

  UiApp* app_;
  DiskGalleryWindow::Snap snap_;
  UiWindow* before_;
  std::shared_ptr<bool> over_ = std::make_shared<bool>(false);
};

// Shows a modal dialog; with `snap`, saves it once it is up and closes it.
void Modal(UiApp* app, const DiskGalleryWindow::Snap& snap, const std::function<void()>& show) {
  std::optional<ModalSnapper> snapper;
  if (snap) snapper.emplace(app, snap);
  show();
}

void ShowLockDialog(DiskGalleryWindow& window, const DiskGalleryWindow::Snap& snap) {
  Modal(window.getApp(), snap, [&window] {
    CvDaLockDialog dialog(
        &window, DECOR_CAPTION | DECOR_BORDER | LOCK_RETRY | LOCK_OTHER_DISK | LOCK_DISCONNECT);
    window.say("lock " + std::to_string(dialog.execute(PLACEMENT_OWNER)));
  });
}

// The engine's handle of the first disk, which the questions name.
uint32_t FirstDisk(DiskGalleryWindow& window) {
  for (auto walk = window.browser().createIterator(nullptr); walk && walk->isValid();
       walk->next()) {
    const auto* item = dynamic_cast<const CvDaBrowserItem*>(walk->current());
    if (auto disk = Processor::Query<DaProcessor::Disk>(item ? item->object() : nullptr)) {
      return disk->GetHandle();
    }
  }
  return 0;
}

// The two questions that the application asks of the user for the engine.
void AskDiskError(DiskGalleryWindow& window, const DiskGalleryWindow::Snap& snap) {
  Modal(window.getApp(), snap, [&window] {
    CvDaApp* app = CvDaApp::of(window.getApp());
    const auto answer =
        app->askDiskError(FirstDisk(window), static_cast<Fdisk::IoCode>(2), 1234, 0);
    window.say("disk error " + std::to_string(static_cast<int>(answer)));
  });
}

void AskDiskInUse(DiskGalleryWindow& window, const DiskGalleryWindow::Snap& snap) {
  Modal(window.getApp(), snap, [&window] {
    CvDaApp* app = CvDaApp::of(window.getApp());
    const auto answer = app->askDiskLock(FirstDisk(window), "Другая <программа>");
    window.say("disk in use " + std::to_string(static_cast<int>(answer)));
  });
}

UiButton* PropertiesButton(DiskGalleryWindow& window, UiComposite* bar) {
  auto* button =
      new UiButton(bar, u"Свойства", nullptr, nullptr, 0, kToolButton, {}, kButtonPadding);
  window.onClick(button, [&window] { window.openProperties(); });
  return button;
}

// The sheet of the first disk, and of each region of every disk that is not its table.
void AddSheetSnapshots(DiskGalleryWindow& window) {
  CvDaBrowser& browser = window.browser();
  int disk = 0;
  for (auto disks = browser.createIterator(nullptr); disks && disks->isValid(); disks->next()) {
    ++disk;
    std::vector<std::unique_ptr<CvBrowserItem>> objects;
    if (disk == 1) objects.push_back(disks->current()->clone());
    for (auto walk = browser.createIterator(disks->current()); walk && walk->isValid();
         walk->next()) {
      const CvBrowserItem& region = *walk->current();
      if (CvDaBrowser::isPartition(region) || CvDaBrowser::isFreeSpace(region) ||
          CvDaBrowser::isUnsupportedRegion(region)) {
        objects.push_back(region.clone());
      }
    }
    int index = 0;
    for (auto& object : objects) {
      const bool whole = CvDaBrowser::isDisk(*object);
      const std::string name =
          whole ? "sheet-disk-" + std::to_string(disk)
                : "sheet-" + std::to_string(disk) + "-" + std::to_string(++index);
      std::shared_ptr<CvBrowserItem> shown(std::move(object));
      window.addSnapshot(name, [&window, shown](const DiskGalleryWindow::Snap& snap) {
        window.browser().setCurrentItem(shown.get(), false);
        Modal(window.getApp(), snap, [&window] { window.openProperties(); });
      });
    }
  }
}

void FillMap(DiskGalleryWindow& window, UiComposite* page) {
  auto* bar = new UiToolbar(page, LAYOUT_FILL_X | FRAME_RAISED);
  PropertiesButton(window, bar);
  AddSheetSnapshots(window);
  auto* row_of_views = new UiHorizontalFrame(page, LAYOUT_FILL, {}, {}, 6, 0);
  new CvDaGraphView(row_of_views, window.browserRef(), LAYOUT_FILL | FRAME_SUNKEN);
  auto* preview =
      new CvDaPreviewPanel(row_of_views, &window.browser(), LAYOUT_FILL_Y | LAYOUT_FIX_WIDTH);
  preview->setWidth(240);
  // The first partition is current, so that the preview has something to show.
  CvDaBrowser& browser = window.browser();
  for (auto disks = browser.createIterator(nullptr); disks && disks->isValid(); disks->next()) {
    for (auto walk = browser.createIterator(disks->current()); walk && walk->isValid();
         walk->next()) {
      if (CvDaBrowser::isPartition(*walk->current())) {
        browser.setCurrentItem(walk->current(), true);
        break;
      }
    }
    break;
  }
  auto* legend =
      new UiGroupBox(page, u"Цвета", FRAME_GROOVE | LAYOUT_FILL_X, {}, UiPadding::all(6), 12, 4);
  auto* row = new UiHorizontalFrame(legend, LAYOUT_FILL_X, {}, {}, 12, 0);
  for (int kind = 0; kind < CvDaBrowser::COLOR_COUNT; ++kind) {
    new CvDaColorControl(row, window.browserRef(), kind);
  }
}

void FillPartitions(DiskGalleryWindow& window, UiComposite* page) {
  auto* bar = new UiToolbar(page, LAYOUT_FILL_X | FRAME_RAISED);
  new UiButton(bar, u"Свойства", nullptr, &window.browser(), CvBrowser::ID_PROPERTIES, kToolButton,
               {}, kButtonPadding);
  auto table = std::make_shared<CvDaPartitionList*>(nullptr);
  // Sorts the table by a column as a click on its header does: again, the other way.
  const auto sorter = [table](int column) {
    return [table, column] { (*table)->sortByColumnId(column); };
  };
  const std::pair<const char16_t*, int> kSorts[] = {
      {u"По букве", CvDaPartitionList::COLUMN_LETTER},
      {u"По размеру", CvDaPartitionList::COLUMN_CAPACITY},
      {u"По началу", CvDaPartitionList::COLUMN_BEGIN},
  };
  for (const auto& [label, column] : kSorts) {
    auto* button = new UiButton(bar, label, nullptr, nullptr, 0, kToolButton, {}, kButtonPadding);
    window.onClick(button, sorter(column));
  }
  *table = new CvDaPartitionList(
      page, window.browserRef(),
      LAYOUT_FILL | CvDaPartitionList::DALIST_RECURSIVE | CvDaListView::DALIST_EMPTY_GROUPS);
  (*table)->setViewStyle(VIEW_STYLE_DETAILS, false);
}

void FillDisks(DiskGalleryWindow& window, UiComposite* page) {
  auto* list = new CvDaDiskList(page, window.browserRef(), LAYOUT_FILL);
  list->setViewStyle(VIEW_STYLE_DETAILS, false);
  list->showComputerOf(nullptr);
}

void FillPending(DiskGalleryWindow& window, UiComposite* page) {
  auto schedule = std::make_shared<CvWizardDASchedule>(LAYOUT_FILL, false);
  schedule->createControl(page, nullptr, 0);
  schedule->refresh();
  window.keep(schedule);
}

void FillQuestions(DiskGalleryWindow& window, UiComposite* page) {
  struct Entry {
    const char16_t* label;
    const char* name;
    void (*show)(DiskGalleryWindow&, const DiskGalleryWindow::Snap&);
  };
  static const Entry kEntries[] = {
      {u"Том нельзя заблокировать…", "lock-dialog", ShowLockDialog},
      {u"Ошибка диска…", "question-disk-error", AskDiskError},
      {u"Диск занят…", "question-disk-in-use", AskDiskInUse},
  };
  auto* column = new UiVerticalFrame(page, LAYOUT_FILL_X, {}, {}, 0, 8);
  for (const Entry& entry : kEntries) {
    auto* button = new UiButton(column, entry.label, nullptr, nullptr, 0,
                                FRAME_RAISED | FRAME_THICK | LAYOUT_FILL_X, {}, kButtonPadding);
    window.onClick(button, [&window, &entry] { entry.show(window, {}); });
    window.addSnapshot(entry.name, [&window, &entry](const DiskGalleryWindow::Snap& snap) {
      entry.show(window, snap);
    });
  }
}

}  // namespace

std::vector<DiskGalleryPage> galleryPages() {
  std::vector<DiskGalleryPage> pages = {
      {u"&Карта", "map", FillMap},          {u"&Разделы", "partitions", FillPartitions},
      {u"&Диски", "disks", FillDisks},      {u"&Операции", "pending", FillPending},
      {u"&Вопросы", "lock", FillQuestions},
  };
  for (DiskGalleryPage& page : wizardPages()) pages.push_back(std::move(page));
  return pages;
}
