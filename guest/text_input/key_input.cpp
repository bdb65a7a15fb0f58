#include "guest/text_input/key_input.h"

#include <spdlog/spdlog.h>

#include <optional>

#include "guest/engine/game_thread.h"
#include "guest/engine/engine_views.h"
#include "runtime/guestkit/guest_ptr.h"
#include "runtime/guestkit/instance_state.h"

namespace guest::text_input {

namespace {

using guestkit::CpuState;
using guestkit::GuestCall;
using guestkit::GuestFunction;
using guestkit::GuestPtr;
using guestkit::Send;
using guestkit::SendSuper;
using u32 = uint32_t;

const guestkit::BuiltImage& (*g_image)() = nullptr;

struct NSRange {
  u32 location;
  u32 length;
};

// The host state of a KeyInput: its listener.
struct KeyInputState {
  ostrel::TextInputListener* listener = nullptr;
};

// Looked up at every use: a listener may end its own editor (and so this state) while it is
// being told something.
ostrel::TextInputListener* Listener(u32 self) {
  return guestkit::InstanceState<KeyInputState>(self).listener;
}

u32 KeyInputClass() { return g_image().ClassAddress(kKeyInput); }

GuestPtr<u32> InputTextIvar(CpuState* cpu, u32 self) {
  return g_image().Ivar<u32>(cpu, self, kKeyInput, "inputText");
}
GuestPtr<int32_t> MaxTextLengthIvar(CpuState* cpu, u32 self) {
  return g_image().Ivar<int32_t>(cpu, self, kKeyInput, "maxTextLength");
}

// The UTF-8 text of a string object; empty for nil.
std::string Text(CpuState* cpu, u32 string) {
  return guestkit::ReadStringObject(cpu->mem, GuestPtr<const void>(string)).value_or("");
}


// ---- KeyInput ----

u32 Init(GuestCall& call, u32 self, u32 /*cmd*/) {
  CpuState* cpu = call.cpu;
  self = SendSuper(cpu, self, KeyInputClass(), "init");
  if (self == 0) return 0;
  const u32 text = Send(cpu, Send(cpu, guestkit::ClassNamed("NSMutableString"), "alloc"), "init");
  InputTextIvar(cpu, self).Store(cpu, text);
  MaxTextLengthIvar(cpu, self).Store(cpu, -1);
  return self;
}

void Dealloc(GuestCall& call, u32 self, u32 /*cmd*/) {
  Send<void>(call.cpu, InputTextIvar(call.cpu, self).Load(call.cpu), "release");
  guestkit::ReleaseInstanceState(self);
  SendSuper<void>(call.cpu, self, KeyInputClass(), "dealloc");
}

bool HasText(GuestCall& call, u32 self, u32 /*cmd*/) {
  return Send(call.cpu, InputTextIvar(call.cpu, self).Load(call.cpu), "length") != 0;
}

void SetText(GuestCall& call, u32 self, u32 /*cmd*/, u32 text) {
  Send<void>(call.cpu, InputTextIvar(call.cpu, self).Load(call.cpu), "setString:", text);
}

u32 GetText(GuestCall& call, u32 self, u32 /*cmd*/) {
  return InputTextIvar(call.cpu, self).Load(call.cpu);
}

// Keeps the view alive while one of its own methods runs: a listener may end the widget that
// owns the editor, whose release would otherwise free the view under the method.
class RetainSelf {
 public:
  RetainSelf(CpuState* cpu, u32 self) : m_cpu(cpu), m_self(self) { Send<void>(cpu, self, "retain"); }
  ~RetainSelf() { Send<void>(m_cpu, m_self, "release"); }
  RetainSelf(const RetainSelf&) = delete;
  RetainSelf& operator=(const RetainSelf&) = delete;

 private:
  CpuState* m_cpu;
  u32 m_self;
};

void InsertText(GuestCall& call, u32 self, u32 /*cmd*/, u32 string) {
  CpuState* cpu = call.cpu;
  const guest::engine::GameThreadScope game_thread(cpu);
  const RetainSelf alive(cpu, self);
  const std::string typed = Text(cpu, string);
  if (typed == "\n") {
    // The return key: never part of the text. The keyboard goes, and the listener's state
    // follows it, so that asking for the keyboard again brings it back.
    if (ostrel::TextInputListener* listener = Listener(self)) listener->onReturnPressed();
    Send<void>(cpu, self, "hide");
    if (ostrel::TextInputListener* listener = Listener(self)) listener->onKeyboardHidden();
    return;
  }
  const u32 input = InputTextIvar(cpu, self).Load(cpu);
  const std::string_view piece = TypedWithinLimit(
      CharacterCount(Text(cpu, input)), typed, MaxTextLengthIvar(cpu, self).Load(cpu));
  if (piece.empty()) return;  // at the limit
  const u32 appended = piece.size() == typed.size() ? string : guest::engine::NewGuestString(cpu, piece);
  if (appended == 0) return;
  Send<void>(cpu, input, "appendString:", appended);
  if (ostrel::TextInputListener* listener = Listener(self))
    listener->onTextChanged(Text(cpu, input));
}

void DeleteBackward(GuestCall& call, u32 self, u32 /*cmd*/) {
  CpuState* cpu = call.cpu;
  const guest::engine::GameThreadScope game_thread(cpu);
  const RetainSelf alive(cpu, self);
  const u32 input = InputTextIvar(cpu, self).Load(cpu);
  const std::string text = Text(cpu, input);
  if (text.empty()) return;
  const size_t start = LastCharacterStart(text);
  // The emulated string counts bytes.
  Send<void>(cpu, input, "deleteCharactersInRange:",
             NSRange{static_cast<u32>(start), static_cast<u32>(text.size() - start)});
  if (ostrel::TextInputListener* listener = Listener(self))
    listener->onTextChanged(Text(cpu, input));
}

// Into the key window as first responder. (The runtime keeps no window list, so a missing key
// window leaves the view outside any window; it still becomes first responder.)
void Show(GuestCall& call, u32 self, u32 /*cmd*/) {
  CpuState* cpu = call.cpu;
  const u32 application = Send(cpu, guestkit::ClassNamed("UIApplication"), "sharedApplication");
  Send<void>(cpu, Send(cpu, application, "keyWindow"), "addSubview:", self);
  SendSuper<bool>(cpu, self, KeyInputClass(), "becomeFirstResponder");
}

// The superclass's resign: the listener is not told (it asked for this).
void Hide(GuestCall& call, u32 self, u32 /*cmd*/) {
  SendSuper<bool>(call.cpu, self, KeyInputClass(), "resignFirstResponder");
  Send<void>(call.cpu, self, "removeFromSuperview");
}

bool CanBecomeFirstResponder(u32 /*self*/, u32 /*cmd*/) { return true; }

// Another responder took over: the listener hears that the keyboard went.
bool ResignFirstResponder(GuestCall& call, u32 self, u32 /*cmd*/) {
  const guest::engine::GameThreadScope game_thread(call.cpu);
  const RetainSelf alive(call.cpu, self);
  if (ostrel::TextInputListener* listener = Listener(self)) listener->onKeyboardHidden();
  SendSuper<bool>(call.cpu, self, KeyInputClass(), "resignFirstResponder");
  return true;
}

int32_t KeyboardType(u32 /*self*/, u32 /*cmd*/) { return kKeyboardTypeASCIICapable; }
int32_t ReturnKeyType(u32 /*self*/, u32 /*cmd*/) { return kReturnKeyDone; }

int32_t MaxTextLength(GuestCall& call, u32 self, u32 /*cmd*/) {
  return MaxTextLengthIvar(call.cpu, self).Load(call.cpu);
}
void SetMaxTextLength(GuestCall& call, u32 self, u32 /*cmd*/, int32_t length) {
  MaxTextLengthIvar(call.cpu, self).Store(call.cpu, length);
}

// ---- the engine's editor over a KeyInput ----

class KeyInputEditor : public ostrel::TextInputEditor {
 public:
  explicit KeyInputEditor(CpuState* cpu)
      : m_cpu(cpu), m_view(Send(cpu, Send(cpu, KeyInputClass(), "alloc"), "init")) {
    if (m_view == 0) spdlog::error("[guest] KeyInput: no view for the text input");
  }
  ~KeyInputEditor() override {
    SetKeyInputListener(m_view, nullptr);
    Send<void>(m_cpu, m_view, "release");
    if (m_view != 0) guestkit::ReleaseInstanceState(m_view);
  }
  KeyInputEditor(const KeyInputEditor&) = delete;
  KeyInputEditor& operator=(const KeyInputEditor&) = delete;

  void setText(const std::string& text) override {
    Send<void>(m_cpu, m_view, "setText:", guest::engine::NewGuestString(m_cpu, text));
  }
  const std::string& getText() const override {
    m_text = Text(m_cpu, Send(m_cpu, m_view, "getText"));
    return m_text;
  }
  void setVisible(bool visible) override {
    if (visible)
      Send<void>(m_cpu, m_view, "show");
    else
      Send<void>(m_cpu, m_view, "hide");
  }
  void setListener(ostrel::TextInputListener* listener) override {
    SetKeyInputListener(m_view, listener);
  }
  void setMaxLength(int32_t maxLength) override {
    Send<void>(m_cpu, m_view, "setMaxTextLength:", maxLength);
  }

 private:
  CpuState* m_cpu;
  u32 m_view;
  mutable std::string m_text;
};

// ---- UTF-8 ----

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

// The start of the code point that ends at `end` (> 0): at most three continuation bytes back.
size_t PreviousStart(std::string_view text, size_t end) {
  size_t i = end - 1;
  while (i > 0 && end - i < 4 && IsContinuation(text[i])) --i;
  return i;
}

// The code point of text[start, end); U+FFFD when the bytes are not one well-formed sequence.
uint32_t Decode(std::string_view text, size_t start, size_t end) {
  const auto lead = static_cast<unsigned char>(text[start]);
  const size_t n = end - start;
  if (n == 1) return lead < 0x80 ? lead : 0xFFFD;
  uint32_t cp = n == 2 ? (lead & 0x1Fu) : n == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
  for (size_t i = start + 1; i < end; ++i) cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3Fu);
  return cp;
}

// Code points that belong to the character before them: combining marks, variation selectors,
// skin-tone modifiers, the zero-width joiner and tag characters.
bool Extends(uint32_t cp) {
  return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) ||
         (cp >= 0x1DC0 && cp <= 0x1DFF) || (cp >= 0x20D0 && cp <= 0x20FF) ||
         (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xFE20 && cp <= 0xFE2F) || cp == 0x200D ||
         (cp >= 0x1F3FB && cp <= 0x1F3FF) || (cp >= 0xE0020 && cp <= 0xE007F) ||
         (cp >= 0xE0100 && cp <= 0xE01EF);
}

bool RegionalIndicator(uint32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }

}  // namespace

void AddKeyInput(guestkit::ImageBuilder& b, const guestkit::BuiltImage& (*image)()) {
  g_image = image;
  b.AddClass(kKeyInput, guestkit::ClassRef::Import("UIView"))
      .Ivar("inputText", 4)
      .Ivar("maxTextLength", 8)
      .InstanceSize(12)
      .InstanceMethod("init", GuestFunction<&Init>)
      .InstanceMethod("dealloc", GuestFunction<&Dealloc>)
      .InstanceMethod("hasText", GuestFunction<&HasText>)
      .InstanceMethod("setText:", GuestFunction<&SetText>)
      .InstanceMethod("getText", GuestFunction<&GetText>)
      .InstanceMethod("insertText:", GuestFunction<&InsertText>)
      .InstanceMethod("deleteBackward", GuestFunction<&DeleteBackward>)
      .InstanceMethod("show", GuestFunction<&Show>)
      .InstanceMethod("hide", GuestFunction<&Hide>)
      .InstanceMethod("canBecomeFirstResponder", GuestFunction<&CanBecomeFirstResponder>)
      .InstanceMethod("resignFirstResponder", GuestFunction<&ResignFirstResponder>)
      .InstanceMethod("keyboardType", GuestFunction<&KeyboardType>)
      .InstanceMethod("returnKeyType", GuestFunction<&ReturnKeyType>)
      .InstanceMethod("maxTextLength", GuestFunction<&MaxTextLength>)
      .InstanceMethod("setMaxTextLength:", GuestFunction<&SetMaxTextLength>);
}

void SetKeyInputListener(uint32_t view, ostrel::TextInputListener* listener) {
  if (view != 0) guestkit::InstanceState<KeyInputState>(view).listener = listener;
}

std::unique_ptr<ostrel::TextInputEditor> NewKeyInputEditor(guestkit::CpuState* cpu) {
  if (cpu == nullptr || g_image == nullptr) {
    spdlog::error("[guest] KeyInput: no game thread to make the text input on");
    return std::make_unique<ostrel::PlainTextInputEditor>();
  }
  return std::make_unique<KeyInputEditor>(cpu);
}

int32_t CharacterCount(std::string_view text) {
  int32_t count = 0;
  for (char c : text)
    if (!IsContinuation(c)) ++count;
  return count;
}

std::string_view TypedWithinLimit(int32_t current, std::string_view typed, int32_t maxLength) {
  if (maxLength < 0) return typed;
  int32_t room = maxLength - current;
  if (room <= 0) return {};
  size_t end = 0;
  while (end < typed.size()) {
    if (!IsContinuation(typed[end]) && room-- == 0) break;
    ++end;
  }
  return typed.substr(0, end);
}

size_t LastCharacterStart(std::string_view text) {
  if (text.empty()) return 0;
  size_t start = PreviousStart(text, text.size());
  uint32_t cp = Decode(text, start, text.size());
  bool paired = false;  // a regional indicator already joined to the one before it
  while (start > 0) {
    const size_t before = PreviousStart(text, start);
    const uint32_t previous = Decode(text, before, start);
    // A mark goes with its base; a joiner joins the characters on both sides; two regional
    // indicators make one flag.
    if (Extends(cp) || previous == 0x200D || (RegionalIndicator(cp) && RegionalIndicator(previous) && !paired)) {
      paired = RegionalIndicator(cp) && RegionalIndicator(previous);
      start = before;
      cp = previous;
      continue;
    }
    break;
  }
  return start;
}

}  // namespace guest::text_input
