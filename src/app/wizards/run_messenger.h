// The messenger of a wizard's runs: the application's, but a question about an entry whose sector
// the user passed over at the disk's question is not put again. That Skip stands for every entry
// that the sector cost, which the closing box names. It notes a Cancel answered, which the closing
// box of a run so stopped tells.
//
//   batch->SetMessenger(MakeRef<CvRunMessenger>(app->getMessenger()));
#pragma once

#include <atomic>

#include "framework/batch/messenger.h"

class CvRunMessenger : public Processor::Implements<Processor::Messenger> {
 public:
  explicit CvRunMessenger(Processor::AutoRef<Processor::Messenger> shown);

  Processor::MessageFlags Ask(const Processor::MessageRequest& request) override;
  void Close(uint32_t id) override;
  void CloseAll() override;

  // Whether a question was answered with Cancel since the last call.
  bool takeCancelled() { return cancelled_.exchange(false); }

 private:
  const Processor::AutoRef<Processor::Messenger> shown_;
  std::atomic<bool> cancelled_ = false;
};
