// The format selectors' stand-in formatter: the conversions the guest's own texts use, each
// with its flags, width and precision, formatted by the host's snprintf from the guest's
// argument words. The guest printf engine replaces it once it answers these selectors.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/core/abi/foundation/foundation_values.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/memory/guest_memory.h"

namespace emu2 {

namespace {

// One conversion's host format: "%" + flags, width and precision (digits only; '*' takes its
// value from the arguments) + `conversion`.
std::string HostSpec(std::string_view flags_width_precision, char conversion) {
  std::string spec = "%";
  spec += flags_width_precision;
  spec += conversion;
  return spec;
}

template <typename T>
void AppendFormatted(std::string& out, const std::string& spec, T value) {
  char buffer[512];
  const int n = std::snprintf(buffer, sizeof buffer, spec.c_str(), value);
  if (n > 0) out.append(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

}  // namespace

std::string FormatWithBasicConversions(const uint8_t* mem, std::string_view format,
                                       FormatArgs& args) {
  std::string out;
  size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    const size_t start = i++;
    // Flags, width and precision, with '*' replaced by its argument.
    std::string fwp;
    while (i < format.size() && std::strchr("-+ #0", format[i]) != nullptr) fwp += format[i++];
    auto digits = [&] {
      if (i < format.size() && format[i] == '*') {
        fwp += std::to_string(static_cast<int32_t>(args.Next()));
        ++i;
        return;
      }
      // At most three digits: a width or precision of 1000 or more is cut to what was read.
      for (int k = 0; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i, ++k)
        if (k < 3) fwp += format[i];
    };
    digits();
    if (i < format.size() && format[i] == '.') {
      fwp += format[i++];
      digits();
    }
    // Length modifiers: 32-bit guest values whatever they say, except "ll" and "q" (64 bits).
    bool wide = false;
    while (i < format.size() && std::strchr("hlqLzjt", format[i]) != nullptr) {
      if (format[i] == 'q' || (format[i] == 'l' && i + 1 < format.size() && format[i + 1] == 'l'))
        wide = true;
      ++i;
    }
    if (i >= format.size()) {
      out.append(format.substr(start));
      break;
    }
    const char conversion = format[i++];
    auto next64 = [&] {
      const uint64_t lo = args.Next();
      return lo | (static_cast<uint64_t>(args.Next()) << 32);
    };
    switch (conversion) {
      case '%':
        out += '%';
        break;
      case '@':
      case 's': {
        const uint32_t arg = args.Next();
        std::string text;
        if (conversion == '@') {
          const auto t = StringArgumentText(mem, arg);
          text = arg == 0 ? "(null)" : std::string(t.value_or(std::string_view()));
        } else {
          text = arg == 0 ? "(null)" : std::string(GuestCString(mem, arg));
        }
        AppendFormatted(out, HostSpec(fwp, 's'), text.c_str());
        break;
      }
      case 'd':
      case 'i':
        if (wide)
          AppendFormatted(out, HostSpec(fwp, 'l') + "ld", static_cast<long long>(next64()));
        else
          AppendFormatted(out, HostSpec(fwp, 'd'), static_cast<int32_t>(args.Next()));
        break;
      case 'u':
      case 'x':
      case 'X':
        if (wide)
          AppendFormatted(out, HostSpec(fwp, 'l') + "l" + conversion,
                          static_cast<unsigned long long>(next64()));
        else
          AppendFormatted(out, HostSpec(fwp, conversion), args.Next());
        break;
      case 'c':
        AppendFormatted(out, HostSpec(fwp, 'c'), static_cast<int>(args.Next() & 0xFFu));
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G': {
        const uint64_t bits = next64();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        AppendFormatted(out, HostSpec(fwp, conversion), value);
        break;
      }
      default:
        // Not a conversion this formatter knows: copied as written, nothing read.
        out.append(format.substr(start, i - start));
        break;
    }
  }
  return out;
}

}  // namespace emu2
