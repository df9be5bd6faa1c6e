// The question of a driver-injection run that found no driver for a device, or lost a file that
// a driver needs: the user points to the folder to look in, skips this one, or skips all further
// ones of the kind. OK is offered only for a choice that fits: in driver mode the browser's item
// must be what the path field says, in file mode a file of the missing name (case aside).
//
//   std::shared_ptr<i_dir> folder;
//   uint32_t answer = 0;
//   CvSVDriverFileDialog dialog(app, {}, {}, &folder, {device, {}, location}, true, &answer);
//   dialog.create();
//   dialog.execute(PLACEMENT_SCREEN);       // folder holds the choice when answer is 0
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "framework/object/auto_ref.h"
#include "gui/dialogs/operation_dialog.h"

class CvFileBrowser;
class CvFileNameField;
class i_dir;

class CvSVDriverFileDialog : public CvOperationDialog {
  UI_CLASS(CvSVDriverFileDialog);

 public:
  enum : UiMessageId {
    ID_OK = CvOperationDialog::ID_LAST_OPERATION,
    ID_SKIP,
    ID_BROWSE,
    ID_SKIP_ALL,
  };
  // What the buttons leave in the answer word.
  enum Answer : uint32_t { kFolderGiven = 0, kSkipOne = 1, kSkipAll = 2 };
  static constexpr int kDriverHelpTopic = 101009;
  static constexpr int kFileHelpTopic = 101010;
  static constexpr int kWidth = 500;

  // `values` fill the patterns: in driver mode the device, unused, and the place looked in; in
  // file mode the driver's model, its manufacturer and the place looked in. `file_name` is the
  // missing file's name, empty in driver mode; `found_path` is not shown.
  CvSVDriverFileDialog(UiApp* app, const UiString& found_path, const UiString& file_name,
                       std::shared_ptr<i_dir>* result, std::array<UiString, 3> values,
                       bool driver_mode, uint32_t* answer);
  ~CvSVDriverFileDialog() override;

  void create() override;
  int getDefaultWidth() override { return kWidth; }
  int getMinimumHeight(int width) override;

  CvFileNameField* pathField() const { return field_; }
  CvFileBrowser* browser() const { return browser_.get(); }
  UiButton* skipButton() const { return skip_; }
  UiButton* skipAllButton() const { return skip_all_; }
  UiButton* acceptButton() const { return ok_button_; }
  // Whether OK fits: in driver mode the browser's item is the folder in the path box, or the box
  // names a folder that opens; in file mode the item is a file of the missing name.
  bool isChoiceValid() const;
  // Takes a path chosen outside the browser, as the "..." button does.
  void goToPath(const UiString& path);

 protected:
  CvSVDriverFileDialog() = default;
  // The path from the open-file dialog; empty when the user cancelled.
  virtual UiString askPath();

 private:
  UiResult onCmdOk();
  UiResult onUpdOk(const UiMessage& message);
  UiResult onCmdSkip();
  UiResult onCmdSkipAll();
  UiResult onCmdBrowse();
  UiResult onCmdHelp(const UiMessage& message);
  void build();
  // The folder that the path box names, or null.
  std::shared_ptr<i_dir> typedFolder() const;

  std::shared_ptr<i_dir>* result_ = nullptr;
  CvFileNameField* field_ = nullptr;
  Processor::AutoRef<CvFileBrowser> browser_;
  UiString file_name_;
  std::array<UiString, 3> values_;
  uint32_t* answer_ = nullptr;
  bool driver_mode_ = false;
  bool built_ = false;
  UiButton* skip_ = nullptr;
  UiButton* ok_button_ = nullptr;
  UiButton* skip_all_ = nullptr;
  mutable UiString checked_text_;
  mutable std::shared_ptr<i_dir> checked_folder_;
};
