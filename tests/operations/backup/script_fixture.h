// A machine with the engine open on it, on which operations are run from the text of their scripts.
#pragma once

#include <gmock/gmock.h>

#include <deque>
#include <thread>

#include "engine/core/da_api.h"
#include "operations/backup/product.h"
#include "support/machine/test_machine.h"

using Processor::AutoRef;
using Processor::BatchResult;
using Processor::MakeRef;
using Processor::MessageFlags;
using Processor::ScriptResult;
using Processor::String;
using support::VolumeType;

inline constexpr uint32_t kSector = 512;

// Gives the prepared answers in turn, and then cancels.
class FakeMessenger : public Processor::Implements<Processor::Messenger> {
 public:
  MessageFlags Ask(const Processor::MessageRequest& request) override;
  void Close(uint32_t) override {}
  void CloseAll() override {}

  std::deque<MessageFlags> answers;
  std::vector<Processor::MessageRequest> requests;
  std::vector<std::thread::id> askers;  // The thread of each request.
};

class ScriptTest : public testing::Test {
 protected:
  ScriptTest();
  ~ScriptTest() override;

  void Open();
  // So that checkers can change the images.
  void Close();

  static ScriptResult Read(Processor::Script&& script, const std::string& xml);
  // Empty when the script refuses.
  static std::string Write(Processor::Script&& script, const std::string& root);
  static BatchResult Run(Processor::Operation& operation, Processor::Progress* progress = nullptr);

  // The arguments are what stands inside the root element.
  BatchResult BackUp(const std::string& xml);
  BatchResult Check(const std::string& xml);
  BatchResult Restore(const std::string& xml);

  // The script that puts the disk of a point onto a drive, or its first partition onto the
  // partition of the drive with that number. `archive` is the element that names the point.
  std::string PlanDiskRestore(const std::string& archive, size_t drive);
  std::string PlanPartitionRestore(const std::string& archive, size_t drive, uint32_t number = 1);

  struct Point {
    std::string id;
    DaProcessor::PitType type;
    String description;
  };
  std::vector<Point> ListPoints(const std::string& archive);

  // All that has been traced.
  static std::string& log();

  support::TestMachine machine_;
  const AutoRef<FakeMessenger> messenger_ = MakeRef<FakeMessenger>();

 private:
  template <class Operation, class Script>
  BatchResult RunScript(const std::string& xml);
  std::string PlanRestore(const std::string& archive, const std::function<void(uint32_t)>& plan);
};
