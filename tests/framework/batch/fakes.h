// Stand-ins for the user's side of a run.
#pragma once

#include <vector>

#include "framework/batch/commit.h"

namespace Processor {

struct RecordingHandler : ProgressHandler {
  void Update(const ProgressState& report) override { reports.push_back(report); }
  void OnCancel() override { ++cancels; }

  // The values of one field, in the reports that carried it.
  template <class T>
  std::vector<T> History(ProgressMask bit, T ProgressState::*field) const {
    std::vector<T> values;
    for (const ProgressState& report : reports) {
      if (report.Has(bit)) values.push_back(report.*field);
    }
    return values;
  }

  std::vector<ProgressState> reports;
  int cancels = 0;
};

struct YesMessenger : Messenger {
  MessageFlags Ask(const MessageRequest&) override { return MessageFlags::kYes; }
  void Close(uint32_t) override {}
  void CloseAll() override {}
};

}  // namespace Processor
