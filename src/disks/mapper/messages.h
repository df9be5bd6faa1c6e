// What the device mapper tells its observers: for now, that a sub-disk failed.
#pragma once

#include <memory>
#include <vector>

#include "disks/mapper/dm_types.h"

namespace Fdisk::DM {

class SubDiskErrorMessage;

class MessageVisitor {
 public:
  virtual ~MessageVisitor() = default;
  virtual void VisitSubDiskError(const SubDiskErrorMessage& /*message*/) {}
};

class Message {
 public:
  virtual ~Message() = default;
  virtual void Accept(MessageVisitor& visitor) const = 0;
  // An observer that keeps a message keeps a copy: the one it is given lives only for the call.
  virtual std::unique_ptr<Message> Clone() const = 0;
};

class SubDiskErrorMessage final : public Message {
 public:
  SubDiskErrorMessage(const SubDiskDescriptor& sub_disk, ErrorRef error)
      : sub_disk_(sub_disk), error_(std::move(error)) {}

  void Accept(MessageVisitor& visitor) const override { visitor.VisitSubDiskError(*this); }
  std::unique_ptr<Message> Clone() const override {
    return std::make_unique<SubDiskErrorMessage>(*this);
  }

  uint32_t GetColumn() const { return sub_disk_.column; }
  uint64_t GetStart() const { return sub_disk_.offset; }
  uint64_t GetSize() const { return sub_disk_.length; }
  uint32_t GetDiskId() const { return sub_disk_.member_key; }
  uint32_t GetFailed() const { return sub_disk_.failed; }
  // The member's own error, which the failed request does not carry.
  const ErrorRef& GetError() const { return error_; }

 private:
  SubDiskDescriptor sub_disk_;
  ErrorRef error_;
};

template <typename Argument>
class ObserverInterface {
 public:
  virtual ~ObserverInterface() = default;
  virtual void Notify(Argument argument) = 0;
};

// Passes each notice to a member function of another object, which must outlive it.
template <typename Receiver, typename Argument>
class MethodObserver final : public ObserverInterface<Argument> {
 public:
  using Method = void (Receiver::*)(Argument);
  MethodObserver(Receiver& receiver, Method method) : receiver_(&receiver), method_(method) {}

  void Notify(Argument argument) override { (receiver_->*method_)(argument); }

 private:
  Receiver* receiver_;
  Method method_;
};

using MessageObserver = ObserverInterface<const Message*>;

// Observers in the order of registration. The list does not keep them alive: one that is gone is
// passed over.
class MessageHub {
 public:
  void AddObserver(std::weak_ptr<MessageObserver> observer) {
    observers_.push_back(std::move(observer));
  }
  // On the calling thread.
  void NotifyObservers(const Message& message) const;

 private:
  std::vector<std::weak_ptr<MessageObserver>> observers_;
};

}  // namespace Fdisk::DM
