// ToolBase: the building tool the game mode holds, at most one (placing a bought building,
// moving one). The placement tools themselves are in client/flow/building_placement_tool.h.
#pragma once

namespace ostrel {

class DisplayObject;
class IsoObject;

class ToolBase {
 public:
  virtual ~ToolBase() = default;
  virtual void update(float /*dt*/) {}
  virtual bool isMoveTool() const { return false; }
  // The object the world input keeps selected while the tool exists (null: none).
  virtual IsoObject* getToolObject() const { return nullptr; }
  // True when the tool is finished (the caller then clears it).
  virtual bool confirm() { return true; }
  // The button that accepts the placement (the tutorial's arrow points at it), or null.
  virtual DisplayObject* getAcceptButton() const { return nullptr; }
  // Asked from inside the tool's own callbacks (its buttons' clicks), which must not delete it:
  // the game mode clears a tool that asked for it in its next update.
  void requestClear() { m_clearRequested = true; }
  bool isClearRequested() const { return m_clearRequested; }

 private:
  bool m_clearRequested = false;
};

}  // namespace ostrel
