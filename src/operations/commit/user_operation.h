// A step of the program's own among the engine's steps: the commit calls it back in its turn.
#pragma once

#include <cstdint>
#include <memory>

#include "operations/model/framework_names.h"

namespace DaProcessor {

class UserOperation {
 public:
  // Takes the smallest id that no living user operation has.
  UserOperation();
  UserOperation(const UserOperation&) = delete;
  UserOperation& operator=(const UserOperation&) = delete;
  virtual ~UserOperation();

  // The step's weight.
  virtual uint32_t PlanStep() = 0;
  virtual String DescribeStep() = 0;
  // False stops the commit.
  virtual bool RunStep() = 0;

  uint32_t id() const { return id_; }

  // Adds the step to the engine's plan. It lives until it leaves that, carried out or not.
  static void Schedule(std::unique_ptr<UserOperation> operation);
  // Null when there is none.
  static UserOperation* FindById(uint32_t id);
  // Destroys the scheduled step to which the engine gave this handle, if there is one.
  static void Release(uint32_t handle);

 private:
  uint32_t id_;
};

}  // namespace DaProcessor
