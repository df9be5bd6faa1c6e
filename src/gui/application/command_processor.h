// A window-less target for the commands of a window's menus and tool bars. Ids 61 to 1061 go to
// one operation object each; the processor's own target may take a message first.
//
//   class OpenOperation : public CvProcessorOperation {
//    public:
//     OpenOperation(CvProcessor& processor) : CvProcessorOperation(kOpen, &processor) {}
//     UiResult execute(void* data) override;
//     UiResult update(UiObject* sender, void* data) override { return enableSender(sender, true); }
//   };
#pragma once

#include <cstdint>
#include <map>

#include "gui/toolkit/resource.h"

class CvProcessor;

class CvProcessorOperation {
 public:
  // Registers itself; it takes the place of an earlier operation of the id.
  CvProcessorOperation(UiMessageId id, CvProcessor* processor);
  virtual ~CvProcessorOperation() = default;
  CvProcessorOperation(const CvProcessorOperation&) = delete;
  CvProcessorOperation& operator=(const CvProcessorOperation&) = delete;

  virtual UiResult execute(void* data) = 0;
  virtual UiResult update(UiObject* sender, void* data) = 0;

  UiMessageId getId() const { return id_; }
  CvProcessor* getProcessor() const { return processor_; }
  // Sends the sender ID_ENABLE or ID_DISABLE, and gives its answer.
  static UiResult enableSender(UiObject* sender, bool enabled);

 private:
  friend class CvProcessor;

  UiMessageId id_;
  CvProcessor* processor_ = nullptr;
};

class CvProcessor : public UiId {
  UI_CLASS(CvProcessor);

 public:
  static constexpr UiMessageId kFirstId = 61;
  static constexpr UiMessageId kLastId = 1061;

  CvProcessor() = default;
  // The target, if any, is asked first with `message`, this processor as sender and the command
  // id as data.
  CvProcessor(UiApp* app, UiObject* target, UiMessageId message);
  // Deletes its operations.
  ~CvProcessor() override;

  virtual UiResult updateCommand(UiMessageId id, UiObject* sender, void* data);
  virtual UiResult doCommand(UiMessageId id, void* data);
  // Derived processors wrap every execution here.
  virtual UiResult executeOperation(CvProcessorOperation& operation, void* data);
  virtual bool hasOperation(UiMessageId id) const;

  // Takes the operation over; one of the same id is deleted. CvProcessorOperation calls it.
  void addOperation(CvProcessorOperation* operation);
  UiObject* getTarget() const { return target_; }
  void setTarget(UiObject* target, UiMessageId message) {
    target_ = target;
    message_ = message;
  }

 private:
  UiResult onUpdate(const UiMessage& message);
  UiResult onCommand(const UiMessage& message);

  UiObject* target_ = nullptr;
  UiMessageId message_ = 0;
  std::map<UiMessageId, CvProcessorOperation*> operations_;
};
