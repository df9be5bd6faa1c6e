/*
 * Presents a verb processor's name table as a member list whose methods run the verbs. The list
 * and its iterator read the processor's table directly and build a method when one is asked for. A
 * caller sets the method's parameter and then invokes it, which passes the stored text to the
 * processor's Execute as the argument. List, iterator and methods each hold a reference to the
 * processor.
 */
#include "framework/verb/verb_reflection.h"

#include <utility>

#include "framework/verb/verb_processor_impl.h"

namespace Processor {
namespace {

class VerbParameter final : public Parameter {
 public:
  std::string GetName() override { return "verbString"; }
  TypeRecord GetType() override { return {Variant::TIdentifier}; }
  Variant GetDefault() override { return String(); }
  uint32_t GetAttribute() override { return 1; }
  Variant GetValue() override { return Identifier{value_}; }
  // The conversion comes before the assignment, so one that throws leaves the old text in place.
  void SetValue(const Variant& value) override { value_ = value.ToIdentifier(); }

 private:
  std::string value_;
};

// One parameter object serves GetParameter, GetParameterInfo and the iterator, so a value set on
// what GetParameter returns is the one that Invoke reads.
class VerbProcessorMethod final : public Method {
 public:
  VerbProcessorMethod(AutoRef<VerbProcessorImpl> processor, std::string name, VerbId id)
      : processor_(std::move(processor)), name_(std::move(name)), id_(id) {}

  uint32_t GetId() override { return id_; }
  std::string GetName() override { return name_; }
  TypeRecord GetType() override { return {Variant::TBool}; }

  AutoRef<Parameter> GetParameter() override { return parameter_; }
  AutoRef<ParameterInfo> GetParameterInfo() override { return parameter_; }
  uint32_t GetParameterCount() override { return 1; }
  std::unique_ptr<InterfaceIterator> CreateIterator() override {
    return std::make_unique<StlIterator>(std::vector<AutoRef<Interface>>{parameter_});
  }

  Variant Invoke() override {
    // The processor chooses between handler and forward target at this moment, not when the method
    // was made.
    return static_cast<uint32_t>(processor_->Execute(id_, parameter_->GetValue().GetIdentifier()));
  }

 private:
  AutoRef<VerbProcessorImpl> processor_;
  std::string name_;
  VerbId id_;
  AutoRef<Parameter> parameter_ = MakeRef<VerbParameter>();
};

class VerbMemberListIterator final : public InterfaceIterator {
 public:
  // position_ is set from processor_, not from the moved-from argument, so processor_ must stay
  // declared first.
  explicit VerbMemberListIterator(AutoRef<VerbProcessorImpl> processor)
      : processor_(std::move(processor)), position_(processor_->verbs().begin()) {}

  // Stops at the first verb; from the end position it steps back onto the last one.
  void Prev() override {
    if (position_ != processor_->verbs().begin()) --position_;
  }
  void Next() override {
    if (IsValid()) ++position_;
  }
  bool IsValid() const override { return position_ != processor_->verbs().end(); }

  AutoRef<Interface> Current() override {
    if (!IsValid()) return nullptr;
    return MakeRef<VerbProcessorMethod>(processor_, position_->first, position_->second);
  }

 private:
  AutoRef<VerbProcessorImpl> processor_;
  VerbProcessorImpl::VerbTable::const_iterator position_;
};

class VerbMemberList final : public MemberList {
 public:
  explicit VerbMemberList(AutoRef<VerbProcessorImpl> processor)
      : processor_(std::move(processor)) {}

  std::string GetName() override { return "Processor:VerbProcessor"; }

  std::unique_ptr<InterfaceIterator> CreateIterator() override {
    return std::make_unique<VerbMemberListIterator>(processor_);
  }

  AutoRef<Member> FindMemberById(uint32_t id) override {
    const std::string* name = processor_->VerbNameOf(id);
    return name ? FindMemberByName(*name) : nullptr;
  }

  AutoRef<Member> FindMemberByName(std::string_view name) override {
    // Unlike GetVerbId, this lookup gives an unknown name no id.
    const auto verb = processor_->verbs().find(name);
    if (verb == processor_->verbs().end()) return nullptr;
    return MakeRef<VerbProcessorMethod>(processor_, verb->first, verb->second);
  }

 private:
  AutoRef<VerbProcessorImpl> processor_;
};

}  // namespace

AutoRef<MemberList> CreateVerbMemberList(AutoRef<VerbProcessorImpl> processor) {
  return MakeRef<VerbMemberList>(std::move(processor));
}

}  // namespace Processor
