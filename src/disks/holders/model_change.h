// Tells the layers above that the disks changed. Notifications can be held back, so that many
// changes make one call of the DisksChangedHook. They start switched off.
#pragma once

namespace disks {

void NotifyModelChange();

// Holds nest; releasing the last one delivers what came in meanwhile.
void BeginUpdate();
void EndUpdate();

// While notifications are on, true releases a hold and false adds one. While they are off, true
// switches them on.
void EnableNotifications(bool on);
void DisableNotifications();

// The number of holds, or -1 while notifications are off.
int UpdateDepth();

// A hold for one scope.
class UpdateScope {
 public:
  UpdateScope() { BeginUpdate(); }
  UpdateScope(const UpdateScope&) = delete;
  UpdateScope& operator=(const UpdateScope&) = delete;
  ~UpdateScope() { EndUpdate(); }
};

}  // namespace disks
