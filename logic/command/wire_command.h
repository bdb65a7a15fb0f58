// WireCommand<Derived, Base, TypeId>: a command whose wire form is its own fields, in the order
// Derived::fields lists them (see logic/wire/wire_fields.h), followed by Base's form (the
// server's id and the sub-tick for a server command, the sub-tick for the others). Encode,
// decode and the type id come from here; a command class states its fields once:
//
//   class LogicDiamondsAddedCommand
//       : public WireCommand<LogicDiamondsAddedCommand, LogicServerCommand, 7> {
//    public:
//     template <class F> void fields(F& f) { f(m_isFree); f(m_amount); f(m_text); }
//     ...
//
// A class that must refuse some decoded values (a count no queue holds, a join without a name)
// also declares `void checkDecoded(ByteStream& stream)`, which runs after the whole body was
// read and sets the stream's read error to refuse it. Base may be a shape that holds fields
// shared by several commands (see logic_command_shapes.h); its constructors are inherited.
#pragma once

#include <cstdint>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/checksum_encoder.h"
#include "logic/command/logic_command.h"
#include "logic/wire/wire_fields.h"

namespace ostrel {

template <class Derived, class Base, int32_t TypeId>
class WireCommand : public Base {
 public:
  static constexpr int32_t kType = TypeId;

  using Base::Base;

  int32_t getCommandType() const override { return TypeId; }

  void encode(ChecksumEncoder& encoder) override {
    FieldWriter writer(encoder);
    self().fields(writer);
    Base::encode(encoder);
  }

  void decode(ByteStream& stream) override {
    FieldReader reader(stream, this->getDecodeNesting());
    self().fields(reader);
    Base::decode(stream);
    if constexpr (requires(Derived& command) { command.checkDecoded(stream); }) {
      self().checkDecoded(stream);
    }
  }

 private:
  Derived& self() { return static_cast<Derived&>(*this); }
};

}  // namespace ostrel
