#pragma once
// Class functions of the runtime: per-user form keys, folders, IPv4 dotted
// quads, file size and version, stream text, and the date-time text conversions.
#include "foundation/Exceptions.h"
#include "foundation/platform/DateTime.h"

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

class TUtilities {
public:
  TUtilities() = delete;

  // ---- form keys (per-user store, see TFormKeyStore) ----
  static std::string GetFormKey(const std::string &formName, const std::string &valueName);
  static int32_t GetIntegerFormKey(const std::string &formName, const std::string &valueName);
  static bool SetFormKey(const std::string &formName, const std::string &valueName, const std::string &value);
  static bool SetIntegerFormKey(const std::string &formName, const std::string &valueName, int32_t value);

  // ---- folders and files ----
  // $QUENDREL_DATA_DIR (without a trailing '/') when set, else "/var/lib".
  static std::string CommonAppDataDir();
  // The running program file (/proc/self/exe) and its folder (no trailing '/').
  static std::string ExecutablePath();
  static std::string ExecutableDir();
  // Size in bytes; -1 when the file's attributes cannot be read.
  static int64_t GetFileSize(const std::string &fileName);
  // The build's version (QuendrelVersion.h) for an existing file; False with
  // zero outputs when the file does not exist.
  static bool GetVersionInfo(const std::string &fileName, int32_t &major, int32_t &minor, int32_t &release,
                             int32_t &build);
  // The bytes from the stream's position to its end, decoded "in the system code
  // page" (BOM, else valid UTF-8, else Windows-1252). The stream is left at its end.
  static std::string StreamToString(std::istream &stream);

  // ---- IPv4 ----
  // Throws EArgumentException "Invalid dotted quad address" unless four parts, and
  // EConvertError for a part that is not an integer; keeps the low 8 bits of each.
  static uint32_t DottedQuadToUInt32(const std::string &dottedQuad);
  // Every part 0..255; out written only on success.
  static bool TryDottedQuadToUInt32(const std::string &dottedQuad, uint32_t &out);
  static std::string UInt32ToDottedQuad(uint32_t address);

  // ---- integers and text ----
  // The one rule for a whole number: decimal digits with an optional sign, no
  // blanks, leading zeros read as decimal ("+010" is ten); otherwise StrToInt
  // raises EConvertError "'%s' is not a valid integer value".
  static int32_t StrToInt(std::string_view text);
  static bool TryStrToInt(std::string_view text, int32_t &value);
  static bool TryStrToInt64(std::string_view text, int64_t &value);
  static int32_t StrToIntDef(std::string_view text, int32_t def);

  // ---- date and time texts ----
  // "YYYY-MMM-DD hh:nn:ss" (English month, upper case or not; separators not examined).
  static TDateTime ConvertDateTimeString(const std::string &text);
  // "YYYY-MMM-DD hh:nn:ss" with the upper-case English month, e.g. "2023-FEB-10 14:05:09".
  static std::string ConvertDateTimeToString(TDateTime value);
  // "YYYY-MM-DDThh:nn:ss.zzzZ" from the value's fields (no conversion); with a
  // non-zero span the "Z" becomes "+hh:mm"/"-hh:mm".
  static std::string DateTimeToISOTimestampString(TDateTime value);
  static std::string DateTimeToISOTimestampString(TDateTime value, TTimeSpan offset);
  // "YYYY-MMM-DD hh:nn:ss.zzz" with the title-case English month (log lines).
  static std::string FormatLogTimestamp(TDateTime value);
  // The same appended to AOut; LogTimestampLength characters for years 0..9999.
  static void AppendLogTimestamp(std::string &AOut, TDateTime value);
  static constexpr size_t LogTimestampLength = 24;

  // ---- characters ----
  // Letters are 'a'..'z', 'A'..'Z' and '-'; digits '0'..'9'; nothing else.
  static bool IsAlpha(char32_t c);
  static bool IsNumeric(char32_t c);
  static bool IsAlphaNumeric(char32_t c);
  // The leading run of IsAlphaNumeric characters; text keeps the rest.
  static std::string ExtractAlphaNumericStr(std::string &text);
};
