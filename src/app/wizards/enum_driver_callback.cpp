#include "app/wizards/enum_driver_callback.h"

#include "app/wizards/driver_file_dialog.h"
#include "gui/application/application.h"

namespace Stelvarin {

std::shared_ptr<i_dir> EnumDriverCallback::LocateFile(const Processor::String& location,
                                                      ZazedadOzudedur::Driver* driver,
                                                      Processor::String& found_path,
                                                      const Processor::String& file_name) {
  DriverPrompt prompt;
  prompt.driver_mode = false;
  if (driver) {
    prompt.values[0] = driver->GetModel();
    prompt.values[1] = driver->GetManufacturer();
  }
  prompt.values[2] = location;
  prompt.found_path = found_path;
  prompt.file_name = file_name;
  return locate(file_, file_name, std::move(prompt));
}

std::shared_ptr<i_dir> EnumDriverCallback::LocateDriver(const Processor::String& location,
                                                        const std::string& device_id) {
  DriverPrompt prompt;
  prompt.driver_mode = true;
  prompt.values[0] = Processor::String::FromUtf8(device_id);
  prompt.values[2] = location;
  return locate(driver_, prompt.values[0], std::move(prompt));
}

std::shared_ptr<i_dir> EnumDriverCallback::locate(Kind& kind, const Processor::String& key,
                                                  DriverPrompt prompt) {
  if (kind.answer == CvSVDriverFileDialog::kSkipAll) return nullptr;
  if (key != kind.key) {
    kind.key = key;
    if (kind.folder) return kind.folder;
  }
  kind.answer = ask(prompt, kind.answer);
  if (kind.answer != CvSVDriverFileDialog::kFolderGiven || !prompt.result) return nullptr;
  kind.key = key;
  kind.folder = prompt.result;
  return prompt.result;
}

uint32_t EnumDriverCallback::ask(DriverPrompt& prompt, uint32_t answer) {
  const auto show = [&]() -> intptr_t {
    CvSVDriverFileDialog dialog(
        app_, UiString(prompt.found_path.View()), UiString(prompt.file_name.View()), &prompt.result,
        {UiString(prompt.values[0].View()), UiString(prompt.values[1].View()),
         UiString(prompt.values[2].View())},
        prompt.driver_mode, &answer);
    dialog.create();
    dialog.execute(PLACEMENT_SCREEN);
    return 0;
  };
  if (app_) {
    app_->callLocked(show);
  } else {
    show();
  }
  return answer;
}

Processor::AutoRef<ZazedadOzudedur::DriverCallback> createEnumDriverCallback(UiCorvaneApp* app) {
  return Processor::MakeRef<EnumDriverCallback>(app);
}

}  // namespace Stelvarin
