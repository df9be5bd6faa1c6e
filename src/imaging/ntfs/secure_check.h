// What $Secure holds that a reader of the volume's files cannot take as it stands: descriptors
// whose first copy in $SDS is damaged while the second is whole, descriptors damaged in both
// copies, and a part of its index by id ($SII) that cannot be read. The image keeps the volume as
// it is and names this with it.
#pragma once

#include <optional>
#include <string>

#include "imaging/ntfs/volume.h"

namespace resizer::ntfs {

// Nothing where every descriptor that $SII names reads from its first copy, or where the volume
// keeps no $Secure of this kind (before version 3.0, or its record damaged, which the scan of the
// records names).
std::optional<std::u16string> SecureDamageText(const Volume& volume);

}  // namespace resizer::ntfs
