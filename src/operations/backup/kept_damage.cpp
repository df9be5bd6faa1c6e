#include "operations/backup/kept_damage.h"

#include <set>
#include <string>

#include "engine/core/da_api.h"
#include "engine/plan/survey.h"
#include "framework/text/error_format.h"
#include "imaging/volume/errors.h"
#include "operations/backup/backup.h"
#include "operations/model/holder.h"
#include "operations/model/object_texts.h"
#include "texts/launcher.h"

namespace DaProcessor {

using Processor::String;
using resizer::ErrorCode;
using resizer::FsType;

namespace {

// Brief, to stand after a colon.
String Lowered(String text) {
  text.replace(0, 1, String(text.tempSubString(0, 1)).toLower());
  return text;
}

// The damage as the closing lines name it: the error's words without the code after them, as
// every other line of kept damage reads.
String DamageWithoutCode(const String& text, uint32_t code) {
  const std::u16string_view all = text.View();
  const String suffix = Processor::WithErrorCode(String(), code);
  const std::u16string_view tail = suffix.View();
  if (!all.ends_with(tail)) return text;
  return String(all.substr(0, all.size() - tail.size()));
}

}  // namespace

std::optional<String> KeptDamageOfSelection() {
  const auto fs = da_api_get(DaId::fs).As<FsType>();
  if (fs == FsType::kNone || da_api_get(DaId::fs_error).Number() != 0) return std::nullopt;
  std::vector<String> damage;
  if (resizer::IsFat(fs) &&
      (da_api_get(DaId::fs_warnings).Number() & resizer::fs_state::kBootSectorFromCopy) != 0) {
    damage.emplace_back(texts::kBootSectorCopyKept);
  }
  if (String kept(da_api_get(DaId::fs_kept_damage).Text()); !kept.isEmpty()) {
    damage.push_back(Lowered(std::move(kept)));
  }
  if (damage.empty()) return std::nullopt;
  String text = damage.front();
  for (size_t index = 1; index < damage.size(); ++index) text.append(u"; ").append(damage[index]);
  return text;
}

std::vector<String> KeptDamageOfSources(Backup& backup, bool& named_in_check,
                                        std::vector<String>* checked) {
  const plan::KeptSelection kept;
  std::vector<String> lines;
  std::set<std::string> told;
  for (const Processor::AutoRef<Processor::Interface>& source : backup.GetSources()) {
    const auto holder = Processor::Query<Holder>(source.get());
    if (!holder || !holder->Select()) continue;
    const plan::Extent selected = plan::Extent::OfSelection();
    // A disk is its engine's current one once selected.
    const std::vector<plan::Extent> partitions =
        selected.IsPartition() ? std::vector{selected}
                               : plan::PartitionsOf(da_api_get(DaId::cur_disk).Number());
    for (const plan::Extent& partition : partitions) {
      da_api_set(DaId::holder, partition.name);
      const auto code = static_cast<uint32_t>(da_api_get(DaId::fs_error).Number());
      // A damaged volume is saved sector by sector, as it was read, with its damage named.
      if (resizer::IsVolumeDamage(code)) {
        named_in_check = true;
        const String name = ObjectDisplayText();
        if (checked && told.insert(name.ToUtf8()).second) {
          checked->push_back(Processor::format_message(
              texts::kSectorCopyDamageNote, name,
              Lowered(DamageWithoutCode(String(da_api_get(DaId::fs_error_text).Text()), code))));
        }
        continue;
      }
      const std::optional<String> damage = KeptDamageOfSelection();
      if (!damage) continue;
      const String name = ObjectDisplayText();
      if (!told.insert(name.ToUtf8()).second) continue;
      lines.push_back(Processor::format_message(texts::kDamageKeptNote, name, *damage));
    }
  }
  return lines;
}

}  // namespace DaProcessor
