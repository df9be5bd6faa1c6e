// Verbs are the named commands of the user interface: a menu item, a button or a link names one,
// and its handler runs it and keeps the element's state up to date.

#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "framework/object/interface.h"

namespace Processor {

// A processor counts its own ids up from 1, and never takes one back.
using VerbId = uint32_t;

// The element of the user interface that shows a verb's state.
class VerbControl {
 public:
  virtual ~VerbControl() = default;

  virtual void Enable(bool enabled) = 0;
  virtual void Check(bool checked) = 0;
  virtual void CheckRadio(bool checked) = 0;
  virtual void Show(bool shown) = 0;
};

class VerbHandler {
 public:
  virtual ~VerbHandler() = default;

  virtual int32_t Execute(std::string_view argument) = 0;
  virtual void Update(VerbControl& control) = 0;
};

// Every call that takes a name gives it an id if it has none yet.
class VerbProcessor : public Iface<VerbProcessor, 0xA50A0610> {
 public:
  // Replaces the verb's earlier handler.
  virtual VerbId RegisterHandler(std::string_view name, std::unique_ptr<VerbHandler> handler) = 0;
  virtual VerbId GetVerbId(std::string_view name) = 0;

  // The handler's result; 0 without a handler.
  virtual int32_t Execute(std::string_view name, std::string_view argument) = 0;
  virtual int32_t Execute(VerbId id, std::string_view argument) = 0;

  // A verb without a handler is disabled.
  virtual void Update(std::string_view name, VerbControl& control) = 0;
  virtual void Update(VerbId id, VerbControl& control) = 0;

  // While there is a target, all verbs go to it by name, and not to this processor's handlers.
  virtual void SetForwardTarget(AutoRef<VerbProcessor> target) = 0;
};

// Asked for MemberList, it presents each verb as a method with one text parameter.
AutoRef<VerbProcessor> CreateVerbProcessor();

}  // namespace Processor
