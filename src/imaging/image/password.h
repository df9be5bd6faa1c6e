// The password of an archive. It only keeps this program from listing the archive's items: nothing
// is encrypted.

#pragma once

#include "runtime/base/bytes.h"

class PasswordProtected {
 public:
  virtual ~PasswordProtected() = default;

  // A builder stores the password, or none if it is empty, and returns true. A reader or an
  // appender returns whether it is the archive's; it may be asked again.
  // The password of an image is its UTF-8 bytes.
  virtual bool SetPassword(ConstByteSpan password) = 0;
};
