// The values of one key.
#pragma once

#include <optional>
#include <vector>

#include "installed/registry/hive_file.h"
#include "installed/registry/reg_data.h"

namespace hive {

// A view for one operation: it does not notice changes made through another. Data that Windows has
// split over several cells can be neither read nor replaced.
class Values {
 public:
  Values(HiveFile& hive, CellOffset key);

  uint32_t size() const { return record_.value_count; }
  std::u16string NameAt(uint32_t index) const;
  std::optional<RegData> Get(std::u16string_view name) const;
  // Creates the value, or replaces its data and type.
  void Set(std::u16string_view name, const RegData& data);
  bool Delete(std::u16string_view name);

 private:
  std::optional<size_t> Find(std::u16string_view name) const;
  std::optional<CellOffset> DataCell(const ValueRecord& value) const;
  void StoreData(ValueRecord& value, const RegData& data);
  void Append(CellOffset value);
  Bytes SerialiseList() const;

  HiveFile& hive_;
  CellOffset key_;
  KeyRecord record_;
  std::vector<CellOffset> values_;
};

}  // namespace hive
