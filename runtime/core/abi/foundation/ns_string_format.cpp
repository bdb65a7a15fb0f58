// The format selectors' formatter: the C library's printf engine (libc/printf.h) for every
// conversion it knows, and "%@" (the text of a string object) on top, which the engine leaves
// alone. The format is cut into its conversions here so that each "%@" takes its own argument
// word in order with the others: each conversion goes to the engine on its own with exactly the
// argument words the engine reads for it.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/abi/foundation/foundation_values.h"
#include "runtime/core/abi/libc/printf.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/memory/guest_memory.h"

namespace emu2 {

namespace {

// The argument words the engine reads for a conversion (two for a double or an "ll" integer).
uint32_t WordsOf(char conversion, bool wide) {
  switch (conversion) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
      return wide ? 2 : 1;
    case 'c':
    case 's':
    case 'p':
    case '@':
      return 1;
    case 'e':
    case 'f':
    case 'g':
    case 'E':
    case 'F':
    case 'G':
      return 2;
    default:
      return 0;  // "%%" and conversions the engine copies as written
  }
}

}  // namespace

std::string FormatObjectText(const uint8_t* mem, std::string_view format, VarArgs args) {
  std::string out;
  uint64_t next = 0;  // the next argument word
  size_t i = 0;
  while (i < format.size()) {
    const size_t pct = format.find('%', i);
    if (pct == std::string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    out.append(format.substr(i, pct - i));
    // One conversion as the engine reads it: flags, width, precision, length, conversion.
    size_t j = pct + 1;
    while (j < format.size() && std::strchr(" #+-0", format[j]) != nullptr) ++j;
    while (j < format.size() && format[j] >= '0' && format[j] <= '9') ++j;
    if (j < format.size() && format[j] == '.') {
      ++j;
      while (j < format.size() && format[j] >= '0' && format[j] <= '9') ++j;
    }
    int ells = 0;
    while (j < format.size() && std::strchr("lhzjt", format[j]) != nullptr) {
      if (format[j] == 'l') ++ells;
      ++j;
    }
    const std::string_view conversion_text =
        format.substr(pct, j < format.size() ? j + 1 - pct : j - pct);
    const char conversion = j < format.size() ? format[j] : '\0';
    if (conversion == '@') {
      const uint32_t object = args.Word(next++);
      if (object == 0)
        out.append("(null)");
      else
        out.append(StringArgumentText(mem, object).value_or(std::string_view()));
    } else {
      uint32_t words[2] = {0, 0};
      const uint32_t n = conversion_text.size() == 1 ? 0 : WordsOf(conversion, ells >= 2);
      for (uint32_t k = 0; k < n; ++k) words[k] = args.Word(next++);
      AppendPrintf(out, mem, conversion_text.data(), conversion_text.size(),
                   PrintfArgSource::FromWords(words, n));
    }
    i = pct + conversion_text.size();
  }
  return out;
}

}  // namespace emu2
