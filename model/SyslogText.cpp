/*
 * Works on text as UTF-8 characters held in byte views, splits delimited lists and writes padded
 * numbers. CharLength sizes one character, SkipChars steps by it, and CharSlice calls SkipChars
 * twice to find both ends of a slice. SplitDelimitedText hands a quoted item to ReadQuotedItem and
 * goes on from the position it returns. The functions share no state, and the views returned point
 * into the caller's text, which must outlive them.
 */
#include "model/SyslogText.h"

namespace syslogtext {

// APos must be below the text's size. A byte that starts no well-formed sequence counts as one
// character, so a caller stepping by the result always advances.
size_t CharLength(std::string_view AText, size_t APos) {
  const auto b0 = static_cast<unsigned char>(AText[APos]);
  if (b0 < 0x80)
    return 1;
  size_t len;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    // The second byte's range is narrowed to refuse overlong forms (E0, F0), surrogates (ED) and
    // values above U+10FFFF (F4).
    if (b0 == 0xE0)
      lo = 0xA0;
    else if (b0 == 0xED)
      hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0)
      lo = 0x90;
    else if (b0 == 0xF4)
      hi = 0x8F;
  } else {
    return 1;
  }
  if (APos + len > AText.size())
    return 1;
  const auto b1 = static_cast<unsigned char>(AText[APos + 1]);
  if (b1 < lo || b1 > hi)
    return 1;
  for (size_t i = 2; i < len; ++i) {
    const auto b = static_cast<unsigned char>(AText[APos + i]);
    if ((b & 0xC0) != 0x80)
      return 1;
  }
  return len;
}

size_t SkipChars(std::string_view AText, size_t APos, size_t ACount) {
  size_t pos = APos;
  const size_t size = AText.size();
  while (ACount > 0 && pos < size) {
    pos += static_cast<unsigned char>(AText[pos]) < 0x80 ? 1 : CharLength(AText, pos);
    --ACount;
  }
  return pos < AText.size() ? pos : AText.size();
}

std::string_view CharSlice(std::string_view AText, size_t APos, size_t AFirst, size_t ACount) {
  if (APos >= AText.size())
    return {};
  // For "aéb" with AFirst 1 and ACount 1, start is 1 and end is 3, the two bytes of "é".
  const size_t start = SkipChars(AText, APos, AFirst);
  const size_t end = SkipChars(AText, start, ACount);
  return AText.substr(start, end - start);
}

std::string_view TrimView(std::string_view AText) {
  size_t b = 0;
  size_t e = AText.size();
  while (b < e && static_cast<unsigned char>(AText[b]) <= 0x20)
    ++b;
  while (e > b && static_cast<unsigned char>(AText[e - 1]) <= 0x20)
    --e;
  return AText.substr(b, e - b);
}

std::vector<std::string> SplitDelimitedText(std::string_view AText, char ADelimiter, char AQuote) {
  std::vector<std::string> items;
  size_t p = 0;
  const size_t n = AText.size();
  while (p < n) {
    std::string item;
    if (AText[p] == AQuote) {
      p = ReadQuotedItem(AText, p, AQuote, item);
    } else {
      const size_t start = p;
      while (p < n && AText[p] != ADelimiter)
        ++p;
      item.assign(AText.substr(start, p - start));
    }
    items.push_back(std::move(item));
    if (p < n && AText[p] == ADelimiter) {
      // A delimiter at the very end still opens an empty last item: "a," gives "a" and "".
      if (p + 1 == n)
        items.emplace_back();
      ++p;
    }
  }
  return items;
}

size_t ReadQuotedItem(std::string_view AText, size_t APos, char AQuote, std::string &AOut) {
  size_t p = APos + 1;
  const size_t n = AText.size();
  while (p < n) {
    if (AText[p] == AQuote) {
      ++p;
      // A doubled quote stands for one quote character; a single one ends the item. Without a
      // closing quote the item runs to the end of the text.
      if (p < n && AText[p] == AQuote) {
        AOut.push_back(AQuote);
        ++p;
        continue;
      }
      break;
    }
    AOut.push_back(AText[p]);
    ++p;
  }
  return p;
}

void AppendPadded(std::string &AOut, int64_t AValue, int ADigits) {
  // Written backwards into a buffer and appended at once: every message's time
  // stamp and numbers pass through here.
  char buffer[48];
  char *const end = buffer + sizeof buffer;
  char *p = end;
  // Negating as unsigned keeps the lowest int64_t value from overflowing.
  uint64_t v = AValue < 0 ? 0 - static_cast<uint64_t>(AValue) : static_cast<uint64_t>(AValue);
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  // ADigits does not count the sign: -5 with 3 digits gives "-005".
  if (end - p < ADigits)
    AOut.append(static_cast<size_t>(AValue < 0), '-').append(static_cast<size_t>(ADigits - (end - p)), '0');
  else if (AValue < 0)
    *--p = '-';
  AOut.append(p, static_cast<size_t>(end - p));
}

} // namespace syslogtext
