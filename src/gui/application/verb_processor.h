// The road of every command of the main window and of rich-text links. Widgets target the core
// with the verb's id as message id; the core hands SEL_UPDATE and SEL_COMMAND to the toolkit object
// bound to the verb, or else to the verb's handler in the framework's processor inside.
//
//   CvVerbProcessor* verbs = ...;                      // counted; the window holds a reference
//   verbs->bind("exit", window, ID_EXIT);              // the window's own command
//   verbs->setHandler("create_image", std::move(handler));
//   new UiMenuCommand(pane, text, verbs->getCore(), verbs->GetVerbId("create_image"));
//
// Ids are per processor, counted from 1; the core routes ids 1 to 10000.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "framework/object/auto_ref.h"
#include "framework/verb/verb_processor.h"
#include "gui/base/object.h"

class UiApp;

class CvVerbProcessorCore : public UiObject {
  UI_CLASS(CvVerbProcessorCore);

 public:
  static constexpr Processor::VerbId kLastRoutedId = 10000;

  struct Binding {
    UiObject* target = nullptr;
    UiObject* const* variable = nullptr;  // for a target that comes and goes; may hold null
    UiMessageId message = 0;

    UiObject* current() const { return variable ? *variable : target; }
  };

  CvVerbProcessorCore();
  explicit CvVerbProcessorCore(UiApp* app);
  ~CvVerbProcessorCore() override;

  Processor::VerbProcessor& processor() const { return *processor_; }
  UiApp* app() const { return app_; }
  // Null when the verb has none.
  const Binding* findBinding(Processor::VerbId id) const;
  void setBinding(Processor::VerbId id, const Binding& binding);

 private:
  UiResult onUpdVerb(const UiMessage& message);
  UiResult onCmdVerb(const UiMessage& message);

  UiApp* app_ = nullptr;
  // One map for both kinds, so that an update costs one look-up here and one for the handler.
  std::unordered_map<Processor::VerbId, Binding> bindings_;
  Processor::AutoRef<Processor::VerbProcessor> processor_;
};

class CvVerbProcessor : public Processor::VerbProcessor {
 public:
  explicit CvVerbProcessor(UiApp* app);
  ~CvVerbProcessor() override;

  // Answered by the processor inside.
  Processor::InterfaceRef QueryInterface(Processor::InterfaceId id) override;

  Processor::VerbId RegisterHandler(std::string_view name,
                                    std::unique_ptr<Processor::VerbHandler> handler) override;
  Processor::VerbId GetVerbId(std::string_view name) override;
  int32_t Execute(std::string_view name, std::string_view argument) override;
  // The argument is dropped: this runs executeCommand.
  int32_t Execute(Processor::VerbId id, std::string_view argument) override;
  void Update(std::string_view name, Processor::VerbControl& control) override;
  void Update(Processor::VerbId id, Processor::VerbControl& control) override;
  void SetForwardTarget(Processor::AutoRef<Processor::VerbProcessor> target) override;

  virtual int32_t executeCommand(Processor::VerbId id);
  virtual void updateCommand(Processor::VerbId id, Processor::VerbControl& control);

  void setHandler(std::string_view name, std::unique_ptr<Processor::VerbHandler> handler) {
    RegisterHandler(name, std::move(handler));
  }
  CvVerbProcessorCore* getCore() const { return core_.get(); }
  UiApp* getApp() const { return app_; }

  // The verb goes to the target as `message`, from widgets and by name alike; an earlier handler
  // of the verb is replaced.
  void bind(std::string_view name, UiObject* target, UiMessageId message);
  // The same for the target that the variable holds at the time; while it holds null, updates
  // leave the widget as it is and commands are not handled.
  void bindIndirect(std::string_view name, UiObject* const* variable, UiMessageId message);
  // False, leaving both alone, when the verb is bound to nothing. An indirect binding gives what
  // its variable holds now, which may be null.
  bool findBinding(Processor::VerbId id, UiObject*& target, UiMessageId& message) const;

 private:
  UiApp* app_;
  std::unique_ptr<CvVerbProcessorCore> core_;
};

// Sets a widget's state for one update of a verb's handler.
class CvVerbControl final : public Processor::VerbControl {
 public:
  explicit CvVerbControl(UiObject* widget) : widget_(widget) {}

  void Enable(bool enabled) override;
  void Check(bool checked) override;
  void CheckRadio(bool checked) override;
  void Show(bool shown) override;

 private:
  UiObject* widget_;
};
