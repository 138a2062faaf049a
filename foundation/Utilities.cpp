/*
 * Gathers stateless helpers for stored form values, files, IPv4 addresses, integers, time stamps
 * and simple tokens. Number parsing runs through one chain: TryStrToInt64 does the work,
 * TryStrToInt narrows the range, and StrToInt and StrToIntDef turn a refusal into an exception or
 * a default. The address and date parsers build on that chain, so its strictness is theirs too.
 * The only changing state shared here is the mutex around the form keys.
 */
#include "foundation/Utilities.h"

#include "QuendrelVersion.h"
#include "foundation/AsciiText.h"
#include "foundation/Format.h"
#include "foundation/platform/FileBytes.h"
#include "foundation/platform/FormKeyStore.h"
#include "foundation/platform/TextCodec.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <mutex>
#include <vector>

namespace {

// One lock for the whole process, built on first use so that it is ready even during static
// initialisation. It is not recursive: a form-key method that called another while holding it
// would deadlock.
std::mutex &FormKeyMutex() {
  static std::mutex m;
  return m;
}

[[noreturn]] void RaiseNotInteger(std::string_view text) {
  throw EConvertError(Format("'%s' is not a valid integer value", std::string(text)));
}

// Characters first..last (1-based, inclusive) of a text held as code points,
// cut short by the end of the text.
std::string Chars(const std::u32string &text, size_t first, size_t last) {
  // Positions past the end give an empty text, which StrToInt then refuses, so a date that is cut
  // short raises EConvertError. first must be at least 1, as first - 1 is unsigned.
  if (first > text.size())
    return std::string();
  last = std::min(last, text.size());
  return Utf32ToUtf8(std::u32string_view(text).substr(first - 1, last - first + 1));
}

const char *const UpperMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

} // namespace

// ------------------------------------------------------------------ form keys

std::string TUtilities::GetFormKey(const std::string &formName, const std::string &valueName) {
  // The lock covers one read or one write. A caller that reads a value, changes it and writes it
  // back is not protected between the two calls. A missing value reads as "", just like a stored
  // empty one.
  std::lock_guard<std::mutex> guard(FormKeyMutex());
  return TFormKeyStore().ReadText(formName, valueName).value_or(std::string());
}

int32_t TUtilities::GetIntegerFormKey(const std::string &formName, const std::string &valueName) {
  std::lock_guard<std::mutex> guard(FormKeyMutex());
  return TFormKeyStore().ReadInteger(formName, valueName).value_or(0);
}

bool TUtilities::SetFormKey(const std::string &formName, const std::string &valueName,
                            const std::string &value) {
  std::lock_guard<std::mutex> guard(FormKeyMutex());
  return TFormKeyStore().WriteText(formName, valueName, value);
}

bool TUtilities::SetIntegerFormKey(const std::string &formName, const std::string &valueName, int32_t value) {
  std::lock_guard<std::mutex> guard(FormKeyMutex());
  return TFormKeyStore().WriteInteger(formName, valueName, value);
}

// ------------------------------------------------------------------ folders and files

std::string TUtilities::CommonAppDataDir() {
  const char *dir = std::getenv("QUENDREL_DATA_DIR");
  if (dir && *dir) {
    std::string result(dir);
    // "/data//" becomes "/data", while a lone "/" is kept because the size must stay above 1.
    while (result.size() > 1 && result.back() == '/')
      result.pop_back();
    return result;
  }
  return "/var/lib";
}

std::string TUtilities::ExecutablePath() {
  std::error_code ec;
  // Linux points this link at the running program, whatever argv[0] or the working directory say.
  // On failure the path is empty, and so is ExecutableDir.
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

std::string TUtilities::ExecutableDir() {
  return std::filesystem::path(ExecutablePath()).parent_path().string();
}

int64_t TUtilities::GetFileSize(const std::string &fileName) {
  struct stat st {};
  // -1 means that there is no such file or it cannot be examined; 0 is an empty file or something
  // that is not a regular file, such as a folder.
  if (fileName.empty() || ::stat(fileName.c_str(), &st) != 0)
    return -1;
  return S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
}

bool TUtilities::GetVersionInfo(const std::string &fileName, int32_t &major, int32_t &minor, int32_t &release,
                                int32_t &build) {
  // Cleared first, so a caller that ignores false still reads zeros.
  major = minor = release = build = 0;
  // ELF files carry no version resource: the programs ask about their own file,
  // and the version is the build's.
  if (!FileExists(fileName))
    return false;
  major = QUENDREL_VERSION_MAJOR;
  minor = QUENDREL_VERSION_MINOR;
  release = QUENDREL_VERSION_RELEASE;
  build = QUENDREL_VERSION_BUILD + 0;
  return true;
}

std::string TUtilities::StreamToString(std::istream &stream) {
  // Stream buffer iterators read the raw bytes from the current position to the end, white space
  // included, which the decoder needs to see unaltered.
  std::string bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
  return DecodeTextFile(bytes);
}

// ------------------------------------------------------------------ IPv4

namespace {
// Keeps empty parts: "1..2" gives "1", "" and "2", and an empty text gives one empty part. The
// address parsers can therefore count to four and leave an empty part to the integer parser, which
// refuses it.
std::vector<std::string> SplitDots(const std::string &text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos)
      break;
    start = dot + 1;
  }
  return parts;
}
} // namespace

uint32_t TUtilities::DottedQuadToUInt32(const std::string &dottedQuad) {
  const auto parts = SplitDots(dottedQuad);
  if (parts.size() != 4)
    throw EArgumentException("Invalid dotted quad address");
  uint32_t result = 0;
  for (const auto &part : parts)
    result = (result << 8) | (static_cast<uint32_t>(StrToInt(part)) & 0xFF);
  return result;
}

bool TUtilities::TryDottedQuadToUInt32(const std::string &dottedQuad, uint32_t &out) {
  const auto parts = SplitDots(dottedQuad);
  if (parts.size() != 4)
    return false;
  uint32_t result = 0;
  for (const auto &part : parts) {
    // The default of -1 sends a part that is no number down the same path as a negative one. out
    // is written only once all four parts have passed.
    int32_t value = StrToIntDef(part, -1);
    if (value < 0 || value > 255)
      return false;
    result = (result << 8) | static_cast<uint32_t>(value);
  }
  out = result;
  return true;
}

std::string TUtilities::UInt32ToDottedQuad(uint32_t address) {
  return Format("%d.%d.%d.%d", static_cast<int>((address >> 24) & 0xFF),
                static_cast<int>((address >> 16) & 0xFF), static_cast<int>((address >> 8) & 0xFF),
                static_cast<int>(address & 0xFF));
}

// ------------------------------------------------------------------ integers and text

bool TUtilities::TryStrToInt64(std::string_view text, int64_t &value) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+')
    digits.remove_prefix(1);
  // from_chars takes a minus but no plus, hence the plus removed above. The pointer comparison
  // tells whether one was removed: "-5" still starts where text does and passes, "+-5" does not
  // and is refused.
  if (digits.empty() || digits.front() == '+' || (digits.front() == '-' && digits.data() != text.data()))
    return false;
  int64_t result = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), result, 10);
  // The end pointer must reach the end of the text, so "12x" and "12 " fail, as does a number too
  // large for 64 bits. value keeps its old content on failure.
  if (ec != std::errc() || ptr != digits.data() + digits.size())
    return false;
  value = result;
  return true;
}

bool TUtilities::TryStrToInt(std::string_view text, int32_t &value) {
  int64_t wide;
  // The order matters: wide is set only when the parse succeeded, so the range tests must come
  // after it.
  if (!TryStrToInt64(text, wide) || wide < std::numeric_limits<int32_t>::min() ||
      wide > std::numeric_limits<int32_t>::max())
    return false;
  value = static_cast<int32_t>(wide);
  return true;
}

int32_t TUtilities::StrToInt(std::string_view text) {
  int32_t value;
  if (!TryStrToInt(text, value))
    RaiseNotInteger(text);
  return value;
}

int32_t TUtilities::StrToIntDef(std::string_view text, int32_t def) {
  int32_t value;
  return TryStrToInt(text, value) ? value : def;
}

// ------------------------------------------------------------------ date and time texts

TDateTime TUtilities::ConvertDateTimeString(const std::string &text) {
  // Fields are picked by position, as in "2024-MAR-05 10:11:12": year 1-4, month 6-8, day 10-11,
  // hour 13-14, minute 16-17, second 19-20. The separators are not checked and anything after
  // position 20 is ignored, but the time must be present. Counting code points keeps the positions
  // right if a separator takes several bytes.
  const std::u32string chars = Utf8ToUtf32(text);
  const int year = StrToInt(Chars(chars, 1, 4));
  const std::string monthText = UpperAscii(Chars(chars, 6, 8));
  int month = 0;
  for (int i = 0; i < 12; ++i)
    if (monthText == UpperMonths[i])
      month = i + 1;
  const int day = StrToInt(Chars(chars, 10, 11));
  const int hour = StrToInt(Chars(chars, 13, 14));
  const int minute = StrToInt(Chars(chars, 16, 17));
  const int second = StrToInt(Chars(chars, 19, 20));
  return EncodeDateTime(year, month, day, hour, minute, second, 0);
}

std::string TUtilities::ConvertDateTimeToString(TDateTime value) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  // The layout ConvertDateTimeString reads back; milliseconds are dropped.
  return Format("%.4d-%s-%.2d %.2d:%.2d:%.2d", y, UpperMonths[mo - 1], d, h, mi, s);
}

std::string TUtilities::DateTimeToISOTimestampString(TDateTime value) {
  return DateTimeToISOTimestampString(value, TTimeSpan{0});
}

std::string TUtilities::DateTimeToISOTimestampString(TDateTime value, TTimeSpan offset) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  std::string out = Format("%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3d", y, mo, d, h, mi, s, ms);
  // The offset is only written behind the time, never added to it: value must already be the local
  // time of that offset. Zero is written as "Z".
  if (offset.Ticks == 0)
    return out + "Z";
  const int64_t minutes = offset.TotalMinutes();
  const int64_t absMinutes = minutes < 0 ? -minutes : minutes;
  // The sign is written apart and the digits come from the absolute value: -90 minutes gives 90 /
  // 60 = 1 and 90 % 60 = 30, so "-01:30".
  return out + Format("%s%.2d:%.2d", std::string(offset.Ticks < 0 ? "-" : "+"),
                      static_cast<int>(absMinutes / 60), static_cast<int>(absMinutes % 60));
}

std::string TUtilities::FormatLogTimestamp(TDateTime value) {
  std::string out;
  AppendLogTimestamp(out, value);
  return out;
}

// Every log line starts with one: written digit by digit rather than through printf.
void TUtilities::AppendLogTimestamp(std::string &AOut, TDateTime value) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  if (y < 0 || y > 9999 || mo < 1 || mo > 12) {
    // A sign or a fifth digit: printf's width rules decide.
    AOut +=
        Format("%.4d-%s-%.2d %.2d:%.2d:%.2d.%.3d", y, std::string(MonthAbbreviation(mo)), d, h, mi, s, ms);
    return;
  }
  char text[LogTimestampLength];
  auto put = [&text](size_t at, int number, size_t digits) {
    // Fills from the right and pads with zeros: 45 in three digits writes '5', '4', '0' and reads
    // "045". Higher digits that do not fit are dropped, hence the year test above.
    for (size_t i = digits; i-- > 0; number /= 10)
      text[at + i] = static_cast<char>('0' + number % 10);
  };
  put(0, y, 4);
  text[4] = '-';
  std::memcpy(text + 5, MonthAbbreviation(mo), 3);
  text[8] = '-';
  put(9, d, 2);
  text[11] = ' ';
  put(12, h, 2);
  text[14] = ':';
  put(15, mi, 2);
  text[17] = ':';
  put(18, s, 2);
  text[20] = '.';
  put(21, ms, 3);
  // The fields fill offsets 0 to 23 and the whole array is appended without a terminator, so
  // LogTimestampLength must be 24 and change together with the layout.
  AOut.append(text, sizeof text);
}

// ------------------------------------------------------------------ characters

bool TUtilities::IsAlpha(char32_t c) {
  // The hyphen counts as a letter, which keeps hyphenated words in one piece in
  // ExtractAlphaNumericStr.
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'-';
}

bool TUtilities::IsNumeric(char32_t c) { return c >= U'0' && c <= U'9'; }

bool TUtilities::IsAlphaNumeric(char32_t c) { return IsAlpha(c) || IsNumeric(c); }

// Cuts the leading token off text and returns it: "ab-1 c" returns "ab-1" and leaves " c". If the
// first character does not belong to a token, the result is empty and text stays as it was, so a
// loop over tokens has to remove separators itself. Bytes of non-ASCII characters end a token.
std::string TUtilities::ExtractAlphaNumericStr(std::string &text) {
  size_t n = 0;
  while (n < text.size() && IsAlphaNumeric(static_cast<unsigned char>(text[n])))
    ++n;
  std::string token = text.substr(0, n);
  text.erase(0, n);
  return token;
}
