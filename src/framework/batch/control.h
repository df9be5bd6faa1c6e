// Value controls: each reads and writes one editable value of an operation, for the widget that is
// bound to it. They are used from one thread at a time.

#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "runtime/base/string.h"

namespace Processor {

class OperationContext;

class ControlObserver {
 public:
  virtual void OnControlChanged(uint32_t argument) = 0;

 protected:
  ~ControlObserver() = default;
};

class Control {
 public:
  // The owner outlives its controls. A control without one reports its changes to nobody.
  explicit Control(OperationContext* owner) : owner_(owner) {}
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  virtual ~Control() = default;

  // An observer removes itself before it is destroyed.
  void AddObserver(ControlObserver* observer) { observers_.push_back(observer); }
  void RemoveObserver(ControlObserver* observer);
  void NotifyObservers(uint32_t argument);

  virtual String GetText() = 0;
  virtual void SetText(const String& text) = 0;
  virtual int32_t MaxLength() { return std::numeric_limits<int32_t>::max(); }

  virtual double GetValue() { return 0; }
  virtual void SetValue(double) {}

  virtual void StepUp() {}
  virtual void StepDown() {}
  virtual bool CanStepUp() { return true; }
  virtual bool CanStepDown() { return true; }

  // Reads the value anew, and answers whether it has changed.
  virtual bool Refresh(uint32_t /*argument*/) { return false; }

 protected:
  // Tells the owner that the user has changed the value.
  void Changed(uint32_t argument);

 private:
  OperationContext* owner_;
  std::vector<ControlObserver*> observers_;
};

}  // namespace Processor
