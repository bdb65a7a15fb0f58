// The guest's Objective-C class imports: for each framework class (or metaclass) that the guest
// references, the import slot of its "_OBJC_CLASS_$_" (or "_OBJC_METACLASS_$_") symbol. Guest
// data holds these slot addresses with bit 0 set wherever it names a framework class: as a
// superclass, as a metaclass's isa or superclass, as a category's class, as a class reference.
// The boot binds every slot to the emulated class of that name through the runtime's alias map;
// the guest kit uses the same slots when it lays out classes that derive from framework classes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace emu2 {
class ObjcRuntime;
}

namespace armv7re {

constexpr uint8_t kClassImportClass = 0;      // the slot of "_OBJC_CLASS_$_" + name
constexpr uint8_t kClassImportMetaclass = 1;  // the slot of "_OBJC_METACLASS_$_" + name

struct ClassImportEntry {
  const char* name;  // the class name, without any symbol prefix
  uint32_t address;  // the import slot, bit 0 set as the guest's references hold it
  uint8_t kind;      // kClassImportClass or kClassImportMetaclass
};

// 94 class imports (slots 0x0023B255..0x0023B3C9), then 12 metaclass imports
// (0x0023B3D5..0x0023B401), each run 4 bytes apart in the order of the guest's import table.
constexpr size_t kClassImportCount = 106;
extern const ClassImportEntry ClassImportTable[kClassImportCount];

// The entry of `name` with the given kind, or null. Names compare in full and case-sensitively.
const ClassImportEntry* FindClassImport(std::string_view name, uint8_t kind = kClassImportClass);

// The slot address of the class (metaclass) import of `name`, or 0 when the guest has none.
uint32_t ClassImportAddress(std::string_view name);
uint32_t MetaclassImportAddress(std::string_view name);

// The boot's binding of the imports: every slot of the table answers, through the runtime's
// alias map, the emulated class (metaclass) of its name, made when missing. Run before any guest
// class is registered, so every imported class is an emulated one. Answers how many were bound.
size_t BindClassImports(emu2::ObjcRuntime& runtime);

// The import slot of the constant-string class reference, the isa of every constant string in
// the guest image ({isa, 0x7C8, bytes, length}). It is not a class import: the boot leaves it
// unbound, so a message to a constant string is answered only by the NSObject handlers. Its
// slot lies among the guest's C-runtime imports after the class imports; the guest kit writes
// this address, and nothing in the runtime gives it meaning beyond "not a bound class".
constexpr uint32_t kConstantStringClassImport = 0x0023B541;

}  // namespace armv7re
