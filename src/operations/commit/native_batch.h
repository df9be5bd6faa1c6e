// A plan of the engine, kept as the text of its journal so that it can be loaded again later.
#pragma once

#include <optional>
#include <string>

#include "operations/commit/commit.h"

namespace DaProcessor {

// Taking a journal from the engine resets it: the plan then lives only in the text.
class DaNativeBatch : public Iface<DaNativeBatch, 0x941B0064> {
 public:
  // Keeps the engine's journal.
  virtual bool CaptureJournal() = 0;
  virtual void SetBatchText(std::string text) = 0;
  // The text that is kept or, without one, the engine's journal. Nothing if that cannot be written.
  virtual std::optional<std::string> GetBatchText() = 0;
};

class DaNativeBatchImpl : public Implements<DaNativeBatch> {
 public:
  bool CaptureJournal() override;
  void SetBatchText(std::string text) override { text_ = std::move(text); }
  std::optional<std::string> GetBatchText() override;

 protected:
  bool HasBatchText() const { return !text_.empty(); }
  // Makes the text the engine's plan; without a text the engine keeps its own. A failure is traced.
  bool LoadBatchText();
  // Has the engine carry out its plan, with the boot repair. False if a step was not carried out.
  bool CreateBootRestoreStep();

 private:
  std::string text_;
};

}  // namespace DaProcessor
