/*
 * Hands a message to each observer still alive, holding it alive until its call returns.
 */
#include "disks/mapper/messages.h"

namespace Fdisk::DM {

void MessageHub::NotifyObservers(const Message& message) const {
  for (const std::weak_ptr<MessageObserver>& entry : observers_) {
    if (const std::shared_ptr<MessageObserver> observer = entry.lock()) observer->Notify(&message);
  }
}

}  // namespace Fdisk::DM
