/*
 * Holds the out-of-line parts of the field walk: list counts checked against the bytes left, the
 * avatars' slot and row lists, text lists, texts cut to their bounds, byte arrays, required ids
 * and the readers' failure paths. A failure logs one warning and sets the stream's read error,
 * after which later reads answer empty values, so the loops here stop on hasReadError. Texts read
 * from the stream arrive as owned Strings, which takeText adopts and frees.
 */
#include "logic/wire/wire_fields.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/ostrel/debugger.h"
#include "common/ostrel/utf8_text.h"
#include "logic/data/logic_data.h"
#include "logic/data/logic_data_slot.h"

namespace ostrel {

void writeRequiredId(ChecksumEncoder& encoder, const LogicLong* id, const char* what) {
  if (id != nullptr) {
    encoder.writeLong(*id);
    return;
  }
  // Without a record name the missing id goes out silently; either way a long is written, so the
  // body keeps its shape.
  if (what != nullptr) Debugger::warning(String::format("%s without an id: written as 0, 0", what));
  encoder.writeLong(LogicLong());
}

int32_t readListCount(ByteStream& stream, int32_t minElementBytes, NegativeCount negative,
                      const char* tooLong) {
  const int32_t count = stream.readInt();
  // A read failure also answers -1, with no new warning.
  if (stream.hasReadError() || count == -1) return -1;
  // With kNoList a count below -1 is quietly no list, and the stream is not failed.
  if (count < -1 && negative == NegativeCount::kNoList) return -1;
  // Every element takes at least one byte, so a count never exceeds the bytes that remain.
  const int64_t needed = static_cast<int64_t>(count) * std::max(minElementBytes, 1);
  // Below -1 reaches here only under kMalformed; e.g. 3 slots of 8 bytes need 24, so with 20 bytes
  // left the decode fails.
  if (count < -1 || needed > stream.getRemaining()) {
    // tooLong is used only for a nonnegative count; a negative one gets the generic message.
    if (tooLong != nullptr && count >= 0)
      Debugger::warning(tooLong);
    else
      Debugger::warning(String::format("Malformed list count %d (%d bytes remain)", count,
                                       stream.getRemaining()));
    stream.setReadError();
    return -1;
  }
  return count;
}

int32_t readHeldListCount(ByteStream& stream, int32_t elementBytes, HeldList bound) {
  // Every failure and every negative count become 0, so callers just loop count times.
  return std::max(readListCount(stream, elementBytes, NegativeCount::kNoList, bound.tooLong), 0);
}

bool skipsMissingRow(ByteStream& stream, HeldList bound) {
  // A null missingRow means a silent skip: the decode goes on.
  if (bound.missingRow == nullptr) return true;
  Debugger::warning(bound.missingRow);
  stream.setReadError();
  return false;
}

void writeSlotList(ChecksumEncoder& encoder, const std::optional<LogicDataSlots>& list) {
  // No list writes 0, the same as an empty list, so a reader cannot tell them apart.
  encoder.writeInt(list ? static_cast<int32_t>(list->size()) : 0);
  if (!list) return;
  for (const std::unique_ptr<LogicDataSlot>& slot : *list) slot->encode(encoder);
}

void readSlotList(ByteStream& stream, std::optional<LogicDataSlots>& list, HeldList bound) {
  // A slot on the wire: its row's global id and its count.
  constexpr int32_t kSlotBytes = 8;
  // A read always leaves a list in the optional, even for a count of 0.
  if (!list) list.emplace();
  list->clear();
  const int32_t count = readHeldListCount(stream, kSlotBytes, bound);
  for (int32_t i = 0; i < count; ++i) {
    auto slot = std::make_unique<LogicDataSlot>();
    slot->decode(stream);
    // The slot being read is dropped; slots read before it stay in the list.
    if (stream.hasReadError()) return;
    const LogicData* row = slot->getData();
    // With kAnyTable every slot is kept, a null row included; otherwise the row must exist and be
    // of bound.table.
    if (bound.table != kAnyTable && (row == nullptr || row->getDataType() != bound.table)) {
      // A skipped slot is freed as its unique_ptr leaves scope, so the list can end shorter than
      // the count.
      if (skipsMissingRow(stream, bound)) continue;
      return;
    }
    list->push_back(std::move(slot));
  }
}

namespace {

// A string read from the stream (owned; null: none) into a value field: none reads as empty.
void takeText(String* read, String& value) {
  std::unique_ptr<String> text(read);
  value = text ? std::move(*text) : String();
}

void takeText(String* read, std::string& value) {
  std::unique_ptr<String> text(read);
  // The copy takes the String's byte length, not its terminator, so zero bytes inside the text are
  // kept.
  value = text ? std::string(text->c_str(), static_cast<size_t>(text->getByteLength()))
               : std::string();
}

}  // namespace

void readEmbeddedString(ByteStream& stream, String& target) {
  takeText(stream.readString(), target);
}

namespace {

// The text cut to the bound, or none when it is within it already. chars is the text's
// character count when its holder knows it (a String read is well-formed and counted as it is
// read), else npos.
bool cutToBound(std::string_view text, TextBound bound, std::string* cut,
                size_t chars = std::string_view::npos) {
  const auto maxChars = static_cast<size_t>(bound.maxChars);
  const size_t maxBytes = maxChars * kMaxUtf8CharBytes;
  // Within the bound by bytes alone, or by a count of its characters (every text read is
  // well-formed, so each byte that starts a character is one).
  if (text.size() <= maxChars) return false;
  // A text over 4 bytes a character cannot be within the bound and goes straight to the cut; for
  // kNameText, 32 characters allow 128 bytes, so a 100-byte text is counted first.
  if (text.size() <= maxBytes) {
    // The count is skipped when the caller passed the character count it already holds.
    if (chars == std::string_view::npos) chars = utf8Characters(text);
    if (chars <= maxChars) return false;
  }
  *cut = boundedUtf8(text, maxChars, maxBytes);
  return true;
}

std::string_view viewOf(const String& text) {
  return std::string_view(text.c_str(), static_cast<size_t>(text.getByteLength()));
}

}  // namespace

void boundText(OwnedString& text, TextBound bound) {
  if (!text) return;
  std::string cut;
  // The String's length() is its character count, sparing a second count.
  if (!cutToBound(viewOf(*text), bound, &cut, static_cast<size_t>(text->length()))) return;
  // The new String replaces the old one, which the unique_ptr frees.
  text = std::make_unique<String>(cut.c_str(), static_cast<int32_t>(cut.size()));
}

void boundText(String& text, TextBound bound) {
  std::string cut;
  if (!cutToBound(viewOf(text), bound, &cut, static_cast<size_t>(text.length()))) return;
  text = String(cut.c_str(), static_cast<int32_t>(cut.size()));
}

void boundText(std::string& text, TextBound bound) {
  std::string cut;
  if (cutToBound(text, bound, &cut)) text = std::move(cut);
}

void TextListRelease::operator()(LogicArrayList<String*>* list) const {
  // Each text is deleted, null ones harmlessly, then the list itself.
  for (int32_t i = 0; i < list->size(); ++i) delete list->get(i);
  delete list;
}

void writeTextList(ChecksumEncoder& encoder, const LogicArrayList<String*>* list) {
  if (list == nullptr) {
    // -1 marks no list; an empty list writes 0.
    encoder.writeInt(-1);
    return;
  }
  encoder.writeInt(list->size());
  for (int32_t i = 0; i < list->size(); ++i) encoder.writeString(list->get(i));
}

OwnedTextList readTextList(ByteStream& stream) {
  // The start is kept so that the count can be read a second time.
  const int32_t start = stream.getOffset();
  const int32_t count = stream.readInt();
  if (stream.hasReadError() || count == -1) return nullptr;
  // Checked first so that an oversized count is no list without a warning or a failed stream; e.g.
  // 20000 answers null and leaves the stream just past the count.
  if (count > kMaxTextListCount) return nullptr;  // no list, and its texts are not read
  // Read the count again through the check that every list count passes.
  stream.setOffset(start);
  // Under kMalformed a count below -1 fails the decode; each text is taken to need at least 4
  // bytes.
  const int32_t checked = readListCount(stream, 4, NegativeCount::kMalformed);
  if (checked < 0) return nullptr;
  OwnedTextList list(new LogicArrayList<String*>(checked));
  // Reading stops at a failure, so the list may hold fewer texts than its count.
  for (int32_t i = 0; i < checked && !stream.hasReadError(); ++i) list->add(stream.readString());
  return list;
}

void warnUnknownEntryType(const char* what, int32_t type) {
  Debugger::warning(String::format("Unknown %s type %d", what, type));
}

const LogicData* readRowReference(ByteStream& stream, int32_t table) {
  return table == kAnyTable ? ByteStreamHelper::readDataReference(stream)
                            : ByteStreamHelper::readDataReference(stream, table);
}

void FieldReader::failRowList(RowList bound) {
  if (bound.missingRow != nullptr)
    Debugger::warning(bound.missingRow);
  else
    Debugger::warning(String::format("A row list names no row of table %d", bound.table));
  // With the read error set, every later field reads as empty.
  m_stream.setReadError();
}

void FieldReader::failRequiredRow(RequiredRow bound) {
  Debugger::warning(bound.missingRow);
  m_stream.setReadError();
}

void MessageBytes::set(const uint8_t* data, int32_t length) {
  m_length = length;
  if (data == nullptr || length < 0) {
    m_data.reset();
    return;
  }
  // The bytes are copied, so the caller keeps its own array.
  m_data = std::make_unique<uint8_t[]>(static_cast<size_t>(length));
  // A zero length makes an empty array and skips the copy.
  if (length > 0) std::memcpy(m_data.get(), data, static_cast<size_t>(length));
}

void MessageBytes::encode(ChecksumEncoder& encoder) const {
  encoder.writeBytes(m_data.get(), m_length);
}

void MessageBytes::decode(ByteStream& stream) {
  // The length first, then that many bytes; adopt takes the array that readBytes made.
  const int32_t length = stream.readBytesLength();
  adopt(stream.readBytes(length), length);
}

void FieldWriter::operator()(const std::unique_ptr<LogicLong>& value) {
  // The record name turns a missing id into a warning.
  writeRequiredId(m_encoder, value.get(), m_recordName);
}

void FieldWriter::operator()(const std::string& value) {
  // Wrapped in a String to reuse writeString, with the size bounding the copy.
  const String text(value.c_str(), static_cast<int32_t>(value.size()));
  m_encoder.writeString(&text);
}

void FieldReader::operator()(std::string& value) { takeText(m_stream.readString(), value); }

void FieldReader::operator()(String& value, TextBound bound) {
  // The cut happens in the read itself, so no boundText follows.
  takeText(m_stream.readBoundedString(bound.maxChars), value);
}

void FieldReader::operator()(std::string& value, TextBound bound) {
  takeText(m_stream.readBoundedString(bound.maxChars), value);
}

}  // namespace ostrel
