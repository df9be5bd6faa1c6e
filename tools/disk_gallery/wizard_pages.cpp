// The gallery's pages of the partition wizards' controls: the resizer with its spinners on the
// partition current in the map, and the selection page in a wizard of its own, in both modes.
#include "app/disks/da_graph_view.h"
#include "app/disks/resizer.h"
#include "app/disks/select_page.h"
#include "app/disks/size_spinners.h"
#include "engine/core/da_api.h"
#include "gallery.h"
#include "gui/application/application.h"
#include "gui/toolkit/app.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/matrix.h"
#include "gui/wizard/wizard_dialog.h"
#include "operations/model/regions.h"

namespace {

constexpr uint32_t kWizardButtons = WIZARD_BACK | WIZARD_NEXT | WIZARD_CANCEL;
constexpr UiPadding kButtonPadding{8, 8, 3, 3};

// Plans a resize of the partition current in the browser, and shows it on the resizer and its
// spinners. What the user changes stays in the engine's plan, which the gallery never commits.
class ResizerPage : public UiVerticalFrame {
 public:
  // The resizer and the spinners have this page as their target, so their SEL_CHANGED messages
  // arrive in onDefault.
  ResizerPage(UiComposite* parent, DiskGalleryWindow& window)
      : UiVerticalFrame(parent, LAYOUT_FILL, {}, {}, 6, 6), window_(window) {
    enableChangeUpdates();
    new CvDaGraphView(this, window.browserRef(), LAYOUT_FILL_X | FRAME_SUNKEN);
    resizer_ = new CvDaResizer(
        this, this, 0,
        FOLLOWBOX_LEFT_HANDLE | FOLLOWBOX_RIGHT_HANDLE | FOLLOWBOX_MOVABLE | LAYOUT_FILL_X);
    // Two columns filled in order of creation: each label must come directly before its spinner to
    // share a row with it.
    auto* rows = new UiMatrix(this, 2, MATRIX_BY_COLUMNS | LAYOUT_FILL_X, {}, {}, 8, 4);
    new UiLabel(rows, u"Размер:");
    spinners_[0] = new CvSpinnerDA(rows, 12, DaId::size, DaId::full_size, this, 0, SPINNER_SIZE);
    new UiLabel(rows, u"Свободно перед:");
    spinners_[1] = new CvSpinnerDAFreeBefore(rows, 10, this, 0, SPINNER_SIZE);
    new UiLabel(rows, u"Свободно после:");
    spinners_[2] = new CvSpinnerDAFreeAfter(rows, 10, this, 0, SPINNER_SIZE);
    auto* plan = new UiButton(this, u"&Запланировать", nullptr, nullptr, 0, FRAME_RAISED, {},
                              kButtonPadding);
    window.onClick(plan, [this] { planResize(); });
  }

  void create() override {
    UiVerticalFrame::create();
    // The browser is told once the page itself has been created; destroy() does the reverse,
    // telling the browser first.
    send(&window_.browser(), SEL_CREATE, 0);
  }
  void destroy() override {
    // Only a page that was created sent SEL_CREATE, so only such a page sends its counterpart. The
    // test has to come before the base class destroys the window.
    if (isCreated()) send(&window_.browser(), SEL_DESTROY, 0);
    UiVerticalFrame::destroy();
  }

  // A new current partition gets a resize planned for it.
  void processPendingChanges(uint32_t mask) override {
    if (!(mask & (CvBrowser::UPDATE_CURRENT | CvBrowser::UPDATE_ROOT))) return;
    const CvBrowserItem* current = window_.browser().getCurrent();
    if (!current || !CvDaBrowser::isPartition(*current)) return;
    // Opening the context again for the same partition would start the trial over, so an update
    // that leaves the current partition as it was stops here.
    if (shown_ && shown_->isSame(*current)) return;
    // The page keeps its own copy, both to compare with later current items and to find the
    // partition again in planResize.
    shown_ = current->clone();
    openContext();
  }

  // Each step of a control changes the engine; the others read it back.
  UiResult onDefault(const UiMessage& message) override {
    if (message.type() != SEL_CHANGED) return UiVerticalFrame::onDefault(message);
    // Moving one edge can alter the size and the free space on both sides, so all the controls are
    // refreshed, whichever of them sent the message.
    refreshControls();
    return 1;
  }

 private:
  void openContext() {
    const auto partition = Processor::Query<DaProcessor::Partition>(CvDaBrowser::holderOf(*shown_));
    if (!partition) return;
    // The id goes in before the context, which is opened for that id; planResize keeps the same
    // order.
    da_api_set(DaId::id, partition->GetId());
    da_api_set(DaId::context);
    window_.say("resize " + std::to_string(partition->GetId()));
    refreshControls();
  }

  void refreshControls() {
    resizer_->processPendingChanges(0x511);
    // A mask with all bits set makes each spinner treat everything as changed.
    for (CvSpinnerDA* spinner : spinners_) spinner->processPendingChanges(~0u);
  }

  // The trial so far becomes one pending operation.
  void planResize() {
    // Without a shown partition or a filled context there is no trial to turn into an operation.
    if (!shown_ || !da_api_get(DaId::is_context_filled)) return;
    // The trial's values are read out first, because the context is opened anew below; they are
    // then written back into the fresh context before the flush.
    const uint32_t begin = da_api_get(DaId::begin);
    const uint32_t size = da_api_get(DaId::size);
    const auto partition = Processor::Query<DaProcessor::Partition>(CvDaBrowser::holderOf(*shown_));
    // `tmp` stays 0 from here until the flush is done and goes back to 1 before the browser is
    // asked to update. Steps of the sequence belong between the two.
    da_api_set(DaId::tmp, 0u);
    da_api_set(DaId::op_mark, "disk-gallery");
    da_api_set(DaId::id, partition->GetId());
    da_api_set(DaId::context);
    da_api_set(DaId::begin, begin);
    da_api_set(DaId::size, size);
    da_api_set(DaId::flush);
    da_api_set(DaId::tmp, 1u);
    window_.say("planned " + std::to_string(uint32_t(da_api_get(DaId::history_len))));
    // With no partition remembered, the coming update passes the isSame test in
    // processPendingChanges and opens a new context, even though the current partition is still
    // the same one.
    shown_.reset();
    window_.browser().requestUpdate(CvBrowser::UPDATE_ALL);
  }

  DiskGalleryWindow& window_;
  CvDaResizer* resizer_ = nullptr;
  CvSpinnerDA* spinners_[3] = {};
  // The partition whose resize is on trial; null until the first one is current and again after
  // planResize.
  std::unique_ptr<CvBrowserItem> shown_;
};

void FillResizer(DiskGalleryWindow& window, UiComposite* page) { new ResizerPage(page, window); }

// The selection page in both of its modes, each with the total of the choice.
void ShowSelection(DiskGalleryWindow& window, uint32_t flags, const DiskGalleryWindow::Snap& snap) {
  // The wizard lives on the stack and execute() blocks until it is closed, so everything it needs
  // is set up before that call.
  CvWizardDialog wizard(&window, u"Выбор дисков", nullptr, nullptr, nullptr, UiString(), UiString(),
                        0, kWizardButtons, UiRectangle{0, 0, 640, 480});
  CvWizardPageRecord record;
  record.id = 1;
  record.title = u"Выбор разделов";
  // Adds to a record that already has its id and title. The total is switched on in both modes;
  // `flags` only chooses between the map and the table.
  describeDaSelectPage(record, &window.browser(),
                       u"Отметьте диски и разделы, которые нужно <bold>сохранить</bold>.",
                       flags | DASELECT_TOTAL, 0);
  wizard.addPage(record);
  // An empty page follows, so that the selection page is not the wizard's last.
  CvWizardPageRecord last;
  last.id = 3;
  wizard.addPage(last);
  auto* app = dynamic_cast<UiCorvaneApp*>(window.getApp());
  if (snap && app) {
    // Posted before execute() so that the wizard's own loop runs it: it takes the picture and ends
    // the modal state, which lets execute() return. `snap` is copied, while `wizard` can be held
    // by reference because it outlives that loop.
    app->postChore([&wizard, snap] {
      snap({});
      wizard.getApp()->stopModalFor(&wizard, 0);
      return intptr_t{0};
    });
  }
  wizard.execute(PLACEMENT_OWNER);
  wizard.destroy();
}

void FillSelection(DiskGalleryWindow& window, UiComposite* page) {
  const std::pair<const char16_t*, uint32_t> kModes[] = {{u"Карта и итог", DASELECT_GRAPH},
                                                         {u"Таблица и итог", 0}};
  for (const auto& [label, flags] : kModes) {
    auto* button = new UiButton(page, label, nullptr, nullptr, 0,
                                FRAME_RAISED | FRAME_THICK | LAYOUT_FILL_X, {}, kButtonPadding);
    // `flags` refers into `kModes`, which is gone when this function returns, long before a button
    // is pressed, so the lambdas capture a copy.
    const uint32_t mode = flags;
    window.onClick(button, [&window, mode] { ShowSelection(window, mode, {}); });
    // The mode also picks the name of the picture: nonzero is "select-graph", 0 is "select-table".
    window.addSnapshot(mode ? "select-graph" : "select-table",
                       [&window, mode](const DiskGalleryWindow::Snap& snap) {
                         ShowSelection(window, mode, snap);
                       });
  }
}

}  // namespace

// galleryPages() appends these after its own five, so the resizer is reported as "page 6" and the
// selection as "page 7".
std::vector<DiskGalleryPage> wizardPages() {
  return {{u"Р&азмер", "resizer", FillResizer}, {u"&Выбор", "select", FillSelection}};
}
