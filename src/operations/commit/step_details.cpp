// The rows that describe a pending operation. Each shows one property of its partitions:
//
//   Size:  100 MB                     unchanged
//   Size:  100 MB -> 200 MB           changed
//   Size:  100 MB + 50 MB -> 150 MB   merged; a split is the other way round
#include <algorithm>

#include "engine/core/fs_vocabulary.h"
#include "framework/text/format_message.h"
#include "framework/text/markup_literal.h"
#include "framework/text/size_format.h"
#include "operations/commit/step_objects.h"
#include "operations/model/object_texts.h"
#include "texts/pending_steps.h"

namespace DaProcessor {
namespace {

using Processor::format_message;
using Processor::MarkupLiteral;
using resizer::FsType;

// The function that gives a row's value for one partition.
using Value = std::function<String(const StepObject&)>;
using Test = bool (*)(const StepObject&);

String Row(TextId name, const String& value) {
  return format_message(texts::kStepRow, name, value);
}

Value Number(uint32_t StepObject::*field) {
  return [field](const StepObject& object) { return format_message("{0}", object.*field); };
}

Value Size(auto StepObject::*field, SizeUnit unit) {
  return [=](const StepObject& object) {
    return FormatSize(static_cast<double>(object.*field), unit);
  };
}

String LetterText(const StepObject& object) {
  return object.letter ? String(static_cast<char16_t>(object.letter)).append(u':') : String("-");
}
String TypeText(const StepObject& object) { return PartitionTypeText(object.type); }
String FsText(const StepObject& object) { return FileSystemTypeName(object.fs, object.fat_bits); }
// What comes from a disk enters the rich text as it stands, never as markup: a text that holds
// anything the markup reads goes in as one literal section.
String Literal(const String& text) {
  const std::u16string_view units = text.View();
  const bool plain = std::ranges::none_of(units, [](char16_t unit) {
    return unit == u'<' || unit == u'>' || unit == u'&' || (unit >= 0xF800 && unit <= 0xF8FF);
  });
  return plain ? text : MarkupLiteral(text);
}
Value Literal(String StepObject::*field) {
  return [field](const StepObject& object) { return Literal(object.*field); };
}
// A volume without a label shows nothing rather than a pair of empty quotes.
String LabelText(const StepObject& object) {
  if (object.label.isEmpty()) return String();
  return format_message("\"{0}\"", Literal(object.label));
}

bool HasLetter(const StepObject& object) { return object.letter != 0; }
bool HasLabel(const StepObject& object) { return da_fs_label_max_length(object.fs) != 0; }
bool HasOddType(const StepObject& object) {
  return !da_fs_matches_partition_type(object.fs, object.type);
}
bool IsFat(const StepObject& object) { return resizer::IsFat(object.fs); }
bool IsFat16(const StepObject& object) { return object.fs == FsType::kFat16; }
bool IsExt(const StepObject& object) { return resizer::IsExt(object.fs); }

class Details {
 public:
  explicit Details(const StepObjects& step) : step_(step), objects_{&step.before, &step.after} {
    if (step.other) objects_.push_back(&*step.other);
  }

  String OfDisk() {
    AddDisk();
    AddPasses();
    return text_;
  }

  String OfPartition() {
    if (!step_.after.uses_device_names) {
      AddDisk();
      if (da_is_windows_fs_type(step_.before.fs) || Any(HasLetter)) {
        Add(texts::kRowLetter, LetterText);
      }
    } else if (!step_.before.linux_name.isEmpty()) {
      Add(texts::kRowDevice, Literal(&StepObject::linux_name));
    }
    // Free space, which can be wiped, has no type.
    if (step_.before.type != 0) {
      if (Any(HasOddType) || (step_.other && Differs(TypeText))) Add(texts::kRowType, TypeText);
      Add(texts::kRowFileSystem, FsText);
    }
    if (Any(HasLabel)) Add(texts::kRowLabel, LabelText);
    AddSize();
    AddChangedParameters();
    AddPasses();
    return text_;
  }

 private:
  bool Any(Test test) const {
    return std::ranges::any_of(objects_, [&](const StepObject* object) { return test(*object); });
  }
  bool All(Test test) const {
    return std::ranges::all_of(objects_, [&](const StepObject* object) { return test(*object); });
  }
  bool Differs(const Value& value) const {
    return std::ranges::any_of(
        objects_, [&](const StepObject* object) { return value(*object) != value(step_.before); });
  }

  String Transition(const Value& value) const {
    if (!step_.other) return format_message("{0} -> {1}", value(step_.before), value(step_.after));
    const bool split = step_.op_code == DaId::split_start;
    return format_message(split ? "{0} -> {1} + {2}" : "{0} + {2} -> {1}", value(step_.before),
                          value(step_.after), value(*step_.other));
  }

  void Add(TextId name, const Value& value) {
    text_ += Row(name, Differs(value) ? Transition(value) : value(step_.after));
  }
  void AddIfChanged(TextId name, const Value& value) {
    if (Differs(value)) Add(name, value);
  }

  void AddDisk() {
    // The number that a disk had on the computer in an archive would only mislead.
    if (step_.before.in_archive) {
      text_ += Row(texts::kRowDisk, Literal(step_.after.disk_text));
    } else {
      Add(texts::kRowDisk, Literal(&StepObject::disk_text));
    }
  }

  void AddSize() {
    SizeUnit unit = SizeUnit::kBytes;
    for (const StepObject* object : objects_) {
      unit = ChooseSizeUnit(static_cast<double>(object->size_bytes), unit);
    }
    Add(texts::kRowSize, Size(&StepObject::size_bytes, unit));
  }

  void AddChangedParameters() {
    const FsType fs = step_.after.fs;
    if (!Differs(FsText) && da_fs_block_size_selectable(fs)) {
      AddIfChanged(da_is_windows_fs_type(fs) ? texts::kRowClusterSize : texts::kRowBlockSize,
                   Size(&StepObject::block_bytes, SizeUnit::kKilobytes));
    }
    if (All(IsFat)) AddIfChanged(texts::kRowFatCount, Number(&StepObject::fats));
    if (All(IsFat16)) AddIfChanged(texts::kRowRootEntries, Number(&StepObject::root_entries));
    if (All(IsExt)) {
      AddIfChanged(texts::kRowInodeBytes, Size(&StepObject::inode_bytes, SizeUnit::kKilobytes));
    }
  }

  void AddPasses() {
    const bool wipes =
        step_.op_code == DaId::wipe || (step_.op_code == DaId::clear_disk && step_.parameter != 0);
    if (wipes) text_ += Row(texts::kRowPasses, format_message("{0}", step_.parameter));
  }

  const StepObjects& step_;
  std::vector<const StepObject*> objects_;
  String text_;
};

}  // namespace

String StepDetails(StepObjects step) {
  switch (step.op_code) {
    case DaId::archive_check:
    case DaId::file_start:
    case DaId::backup_close:
      return {};

    case DaId::clear_disk:
    case DaId::copy_disk:
    case DaId::copy_mbr:
    case DaId::lba_flag:
    case DaId::backup_disk:
      return Details(step).OfDisk();

    case DaId::context:
    case DaId::copy:
    case DaId::clone:
      // What goes sector by sector keeps its file system, although the engine names none.
      if (!step.other && step.after.fs == FsType::kNone) {
        const StepObject& before = step.before;
        StepObject& after = step.after;
        after.fs = before.fs;
        after.label = before.label;
        after.block_bytes = before.block_bytes;
        after.fats = before.fats;
        after.inode_bytes = before.inode_bytes;
        after.root_entries = before.root_entries;
      }
      [[fallthrough]];
    default:
      return Details(step).OfPartition();
  }
}

}  // namespace DaProcessor
