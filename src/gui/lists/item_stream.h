// A widget's own items in a stream: their number, then each as an object.
#pragma once

#include <memory>
#include <vector>

#include "gui/base/stream.h"

template <typename Item>
void uiSaveItems(UiStream& stream, const std::vector<std::unique_ptr<Item>>& items) {
  stream.save(static_cast<int32_t>(items.size()));
  for (const auto& item : items) stream.save(item.get());
}

template <typename Item>
std::vector<std::unique_ptr<Item>> uiLoadItems(UiStream& stream) {
  int32_t count = 0;
  stream.load(count);
  std::vector<std::unique_ptr<Item>> items;
  while (std::ssize(items) < count && stream.ok()) {
    Item* item = nullptr;
    stream.load(item);
    if (item) {
      items.emplace_back(item);
    } else {
      stream.setError(STREAM_FORMAT_ERROR);
    }
  }
  return items;
}
