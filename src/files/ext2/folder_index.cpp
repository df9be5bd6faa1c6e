/*
 * Picks one catalogue text by the kind of damage and fills it with the node, value, bound or name
 * that the damage carries, moving block numbers from a count from 0 to one from 1.
 */
#include "files/ext2/folder_index.h"

#include "files/layer/file_names.h"
#include "runtime/base/shown_name.h"
#include "runtime/catalogue/text.h"
#include "texts/file_errors.h"

namespace parter_ext2 {

Processor::String IndexDamageReason(const ext2_format::IndexDamage& damage) {
  using Kind = ext2_format::IndexDamage::Kind;
  const auto said = [](TextId text, auto... values) {
    return Processor::format_message(CatalogueText(text), values...);
  };
  // Node 0 is told as 1. Kinds that concern no single node leave this unused.
  const uint64_t node = damage.node + 1;
  switch (damage.kind) {
    case Kind::kNoIndexOnVolume:
      return said(texts::kFolderIndexNotOnVolume);
    case Kind::kRoot:
      return said(texts::kFolderIndexRootDamaged);
    case Kind::kHashVersion:
      return said(texts::kFolderIndexHashVersion, damage.value);
    case Kind::kTooDeep:
      return said(texts::kFolderIndexTooDeep, damage.value, damage.bound);
    case Kind::kLimit:
      return said(texts::kFolderIndexLimit, node, damage.value, damage.bound);
    case Kind::kCount:
      return said(texts::kFolderIndexCount, node, damage.value, damage.bound);
    case Kind::kBlockPastFolder:
      return said(texts::kFolderIndexBlockPastFolder, node, damage.value + 1, damage.bound);
    case Kind::kUnordered:
      return said(texts::kFolderIndexUnordered, node);
    case Kind::kReferencedTwice:
      return said(texts::kFolderIndexNamedTwice, node, damage.value + 1);
    case Kind::kNotANode:
      return said(texts::kFolderIndexNotANode, node, damage.value + 1);
    case Kind::kNameOutsideLeaf: {
      std::u16string name;
      // A name that does not convert as Linux text is still shown, by way of PathFromDos.
      if (!LinuxNameToText(damage.name, name)) name = PathFromDos(damage.name);
      return said(texts::kFolderIndexNameOutsideLeaf, Processor::String(ShownName(name)), node);
    }
  }
  // Each case above returns, so this is reached just by a kind that none of them names, which gets
  // the root's text.
  return said(texts::kFolderIndexRootDamaged);
}

}  // namespace parter_ext2
