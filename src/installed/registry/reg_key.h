// Registry keys and values as shared objects whose content is a Variant. Nothing throws: failures
// give null, false, empty text or an empty Variant.
#pragma once

#include <memory>

#include "framework/object/iterator.h"
#include "framework/text/variant.h"

namespace Processor {

// Stands for a name, whether or not the key has such a value; nothing is cached.
class RegValue : public Iface<RegValue, 0x8EE1D210> {
 public:
  // TString for both types of string, TULong, TLong64, and TBinary for every other type.
  virtual Variant Get() = 0;
  // Takes integers, TString and TBinary. TEmpty writes nothing and succeeds.
  virtual bool Set(const Variant& value) = 0;
  virtual String GetName() = 0;
};

// Also tells apart the strings that a Variant cannot; those travel as their stored bytes.
class TypedRegValue : public Iface<TypedRegValue, 0x9D4DDA10, RegValue> {
 public:
  enum class StringKind { kPlain, kExpandable, kMulti };

  virtual Variant GetTyped(StringKind& kind) = 0;
  virtual bool SetTyped(StringKind kind, const Variant& value) = 0;
};

class RegKey : public Iface<RegKey, 0xB674C210> {
 public:
  // Unlike most iterators these two step past either end, and are valid again once they step back.
  class Iterator : public InterfaceIterator {
   public:
    virtual AutoRef<RegValue> GetValue() = 0;
    AutoRef<Interface> Current() override { return GetValue(); }
  };

  class SubkeyIterator : public InterfaceIterator {
   public:
    virtual AutoRef<RegKey> GetKey() = 0;
    AutoRef<Interface> Current() override { return GetKey(); }
  };

  virtual std::unique_ptr<Iterator> GetValues() = 0;
  virtual std::unique_ptr<SubkeyIterator> GetSubkeys() = 0;
  virtual String GetName() = 0;
  virtual AutoRef<RegValue> GetValue(const String& name) = 0;
  virtual AutoRef<TypedRegValue> GetTypedValue(const String& name) = 0;
  virtual void DeleteValue(const String& name) = 0;
  virtual AutoRef<RegKey> CreateSubkey(const String& path) = 0;
  virtual AutoRef<RegKey> OpenSubkey(const String& path) = 0;
  // Deletes a direct subkey that has no subkeys, and tells whether it did.
  virtual bool DeleteSubkey(const String& name) = 0;
};

}  // namespace Processor
