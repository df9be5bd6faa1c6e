#include "framework/text/break_iterator.h"

#include <unicode/brkiter.h>

namespace Processor {
namespace {

class ICUBreakIterator final : public BreakIterator {
 public:
  explicit ICUBreakIterator(std::unique_ptr<icu::BreakIterator> rules) : rules_(std::move(rules)) {}

  void SetText(const String& text) override {
    text_ = text;
    rules_->setText(text_);
    position_ = 0;
  }
  void Next() override {
    if (IsValid()) position_ = rules_->next();
  }
  void Prev() override {
    if (IsValid()) position_ = rules_->previous();
  }
  bool IsValid() const override { return position_ != icu::BreakIterator::DONE; }
  int32_t Position() const override { return position_; }

 private:
  String text_;  // The library keeps only a reference.
  std::unique_ptr<icu::BreakIterator> rules_;
  int32_t position_ = 0;
};

class PathBreakIterator final : public BreakIterator {
 public:
  void SetText(const String& text) override {
    text_ = text;
    position_ = 0;
  }
  void Next() override {
    do {
      ++position_;
    } while (position_ < text_.length() && text_[position_] != u'/' && text_[position_] != u'\\');
  }
  void Prev() override {}
  bool IsValid() const override { return !text_.isEmpty() && position_ <= text_.length(); }
  int32_t Position() const override { return position_; }

 private:
  String text_;
  int32_t position_ = 0;
};

}  // namespace

std::unique_ptr<BreakIterator> BreakIterator::Create(BreakKind kind) {
  if (kind == BreakKind::kPath) return std::make_unique<PathBreakIterator>();
  const auto create = kind == BreakKind::kLine ? icu::BreakIterator::createLineInstance
                                               : icu::BreakIterator::createWordInstance;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> rules(create(icu::Locale::getDefault(), status));
  if (U_FAILURE(status) || !rules) return nullptr;
  return std::make_unique<ICUBreakIterator>(std::move(rules));
}

}  // namespace Processor
