// LogicClientHome: one village as the server sends it: the home's id, its village JSON text,
// the seconds of shield it still has and two more ints that are carried unchanged.
//
// Wire form (ByteStream): long home id, string village JSON (null allowed), int shield seconds,
// int, int. The home owns its change listener, its id and its JSON text.
#pragma once

#include <cstdint>
#include <memory>

#include "common/ostrel/logic_base.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/home/logic_home_change_listener.h"
#include "logic/wire/wire_fields.h"

namespace ostrel {

// Its encode and decode walk fields() (the virtual encode, so copyTo makes a real copy); a
// truncated or malformed body leaves the stream's read error set, and the caller drops the
// message.
class LogicClientHome : public LogicBaseRecord<LogicClientHome> {
 public:
  // A default listener, home id (0, 0), no JSON, the three ints 0.
  LogicClientHome();
  // Frees the listener (after its destruct), the id and the JSON; every field null or 0. A
  // destructed home can be decoded into again.
  void destruct() override {
    m_pChangeListener.reset();
    LogicBaseRecord::destruct();
  }

  LogicHomeChangeListener* getChangeListener() const { return m_pChangeListener.get(); }
  // Takes ownership of listener; the one held before hears destruct and is freed.
  void setChangeListener(LogicHomeChangeListener* listener);
  const LogicLong* getHomeId() const { return m_pHomeId.get(); }
  // Takes ownership of id; the one held before is freed.
  void setHomeId(LogicLong* id);
  // Null when the home has no village JSON.
  const String* getHomeJSON() const { return m_pHomeJSON.get(); }
  // Takes ownership of json (null allowed) and frees the text held before; handing over the
  // text the home already holds changes nothing.
  void setHomeJSON(String* json);
  int32_t getShieldDurationSeconds() const { return m_shieldDurationSeconds; }
  void setShieldDurationSeconds(int32_t seconds) { m_shieldDurationSeconds = seconds; }
  // The second int, carried unchanged (the project's server puts the guard seconds there).
  int32_t getHomeValue2() const { return m_homeValue2; }
  void setHomeValue2(int32_t value) { m_homeValue2 = value; }

  // The wire form: id (0, 0 when missing), JSON, then the three ints.
  template <class F>
  void fields(F& f) {
    f(m_pHomeId);
    f(m_pHomeJSON);
    f(m_shieldDurationSeconds);
    f(m_homeValue2);
    f(m_homeValue3);
  }

 private:
  // Released the listener's way: it hears destruct, then is freed.
  OwnedRecord<LogicHomeChangeListener> m_pChangeListener;
  std::unique_ptr<LogicLong> m_pHomeId;
  std::unique_ptr<String> m_pHomeJSON;
  int32_t m_shieldDurationSeconds = 0;
  int32_t m_homeValue2 = 0;
  int32_t m_homeValue3 = 0;
};

}  // namespace ostrel
