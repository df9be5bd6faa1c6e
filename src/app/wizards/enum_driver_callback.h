// How a driver-injection run asks the user where a driver or a file is. Each question remembers
// its last answer: after Skip all that kind is never asked again; a new device or file is first
// offered the folder given last; the same one asked again (the folder did not hold it) asks anew.
// Called on the run's worker; the question is shown there under the display lock.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/object/auto_ref.h"
#include "installed/drivers/driver_model.h"

class UiCorvaneApp;

namespace Stelvarin {

// One question: what the dialog shows, and what it leaves.
struct DriverPrompt {
  bool driver_mode = true;
  Processor::String values[3];
  Processor::String found_path;  // not shown
  Processor::String file_name;   // file mode
  std::shared_ptr<i_dir> result;
};

class EnumDriverCallback : public Processor::Implements<ZazedadOzudedur::DriverCallback> {
 public:
  explicit EnumDriverCallback(UiCorvaneApp* app) : app_(app) {}

  std::shared_ptr<i_dir> LocateFile(const Processor::String& location,
                                    ZazedadOzudedur::Driver* driver, Processor::String& found_path,
                                    const Processor::String& file_name) override;
  std::shared_ptr<i_dir> LocateDriver(const Processor::String& location,
                                      const std::string& device_id) override;

 protected:
  // Shows the dialog and gives the answer word it left; tests answer it themselves.
  virtual uint32_t ask(DriverPrompt& prompt, uint32_t answer);

 private:
  struct Kind {
    uint32_t answer = 0;
    std::shared_ptr<i_dir> folder;  // the folder given last
    Processor::String key;          // the device or file asked last
  };
  std::shared_ptr<i_dir> locate(Kind& kind, const Processor::String& key, DriverPrompt prompt);

  Kind file_;
  Kind driver_;
  UiCorvaneApp* app_ = nullptr;
};

Processor::AutoRef<ZazedadOzudedur::DriverCallback> createEnumDriverCallback(UiCorvaneApp* app);

}  // namespace Stelvarin
