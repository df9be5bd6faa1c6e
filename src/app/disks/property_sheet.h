// The property sheet of a disk browser's current object, which command 62 opens: a tree of pages
// and the chosen page. For a partition whose statistics the engine has not gathered yet, the view
// gathers them with the engine's check on a worker, while a bar moves and the window stays live;
// the pages are built again when the figures are there. Nothing is written: the check runs without
// the volume's lock, and only reads.
#pragma once

#include <atomic>
#include <cstdint>

#include "gui/toolkit/schedule.h"
#include "gui/wizard/property_view.h"

class CvDaBrowser;

class CvDaPropertyView : public CvPropertyView {
  UI_CLASS(CvDaPropertyView);

 public:
  enum : UiMessageId { ID_PROGRESS_TIMER = 64 };
  static constexpr uint32_t kTimerMilliseconds = 500;
  // How far the bar moves by the clock alone.
  static constexpr int kTimerLimit = 89;

  CvDaPropertyView(UiComposite* parent, CvDaBrowser* browser, uint32_t options);
  ~CvDaPropertyView() override;

  void create() override;
  void destroy() override;
  // 0x11 builds the tree for the browser's current object; 0x400 shows the page again.
  void processPendingChanges(uint32_t mask) override;
  // Shows the bar and gathers the statistics of the engine's selection; returns when they are
  // there or the gathering was stopped.
  void showStatusRow() override;
  // Stops a gathering, waiting for the worker, and hides the bar.
  void hideStatusRow() override;
  // The engine's report of the gathering: the bar goes back to it, never forward.
  void onEngineProgress(uint32_t done, uint32_t total);

  bool isGathering() const { return busy_; }
  // Whether the running gathering was told to stop; read by the worker.
  bool isStopping() const { return stopping_; }
  CvDaBrowser* daBrowser() const;

  UiResult onProgressTimer(const UiMessage& message);

 protected:
  CvDaPropertyView() = default;

 private:
  void buildItems();
  void gatheringDone();

  UiTimer timer_;
  bool busy_ = false;
  std::atomic<bool> stopping_{false};
};

class CvDaPropertiesDialog : public CvPropertyDialog {
  UI_CLASS(CvDaPropertiesDialog);

 public:
  // An empty title names the current object; an empty text says what the sheet is for.
  CvDaPropertiesDialog(UiWindow* owner, Processor::AutoRef<CvBrowser> browser,
                       const UiString& title, const UiString& text, UiIcon* icon, uint32_t options);

  CvPropertyView* createView(UiComposite* parent) override;
  // Opens at least as large as the sheet may be made.
  void create() override;

 protected:
  CvDaPropertiesDialog() = default;

 private:
  CvBrowser* browser_ = nullptr;
};
