#pragma once
// Small text rules shared by the record readers and writers (receivers, engine
// configuration, batches, message files, saved settings): the exact readers of
// a field's value, the flag spellings each format reads and the "True"/"False"
// the records and log lines write.
#include "foundation/AsciiText.h"
#include "foundation/platform/DateTime.h"
#include "model/SyslogParts.h"

#include <cstdint>
#include <string>
#include <string_view>

class TJSONObject;
class TJSONValue;

namespace recordtext {

// A field's value that does not read as what the field holds. The text names
// the field and the value as given: `processId "abc" is not a whole number from
// -2147483648 to 2147483647`. It is an ESyslogParseError, so whoever reports a
// message that does not read reports this too, with the message's place.
class EFieldValueError : public ESyslogParseError {
public:
  EFieldValueError(std::string_view AField, std::string_view AValue, std::string_view AExpected);
  const std::string &Field() const { return FField; }
  const std::string &Value() const { return FValue; }

private:
  std::string FField;
  std::string FValue;
};

// The exact readers. Each takes a field's text as its form holds it (a JSON
// number's token, a string's value, an XML attribute) and gives its value, or
// raises EFieldValueError: a value that cannot be read is never replaced by a
// default or cut to fit, since the message or setting would then carry another
// value than the one written.
//
// Decimal digits with an optional sign, no blanks, from AMin to AMax; leading
// zeros read as decimal ("010" is ten). "1.5", "1e20", "abc", " 1" and "" are
// refused. Every whole-number field reads through here (TUtilities::TryStrToInt64
// holds the rule).
int64_t ReadWholeNumber(std::string_view AField, std::string_view AText, int64_t AMin, int64_t AMax);
int32_t ReadInt32(std::string_view AField, std::string_view AText);
// A port: a whole number from 1 to 65535.
uint16_t ReadPort(std::string_view AField, std::string_view AText);
// A flag: "T", "TRUE" or "1" is true, "F", "FALSE" or "0" false, in any letter
// case, and the empty text is false (an attribute or member given no value, as
// files written elsewhere hold it); any other text ("yes") is refused, since
// it cannot be told from a typo.
bool ReadFlag(std::string_view AField, std::string_view AText);
// A date and time "YYYY-MM-DD hh:nn:ss" with an optional fraction of one to
// three digits (".zzz", as the records and the JSON wire form write it; "T" may
// stand for the blank), of a day and time that exist. A date before 1899-12-30
// gives a value below zero: "not set", the time of sending.
TDateTime ReadRecordDateTime(std::string_view AField, std::string_view AText);
// A date and time of 14 digits "YYYYMMDDhhnnss" (a batch's local start time),
// of a day and time that exist; nothing before, between or after the digits.
TDateTime ReadDigitDateTime(std::string_view AField, std::string_view AText);
// An ISO 8601 time stamp "YYYY-MM-DDThh:mm:ss" with an optional fraction, then
// "Z" or an offset "+hh:mm" or "-hh:mm" with hours 00 to 23 and minutes 00 to
// 59, of a day and time that exist, whose instant in UTC lies in the years 0001
// to 9999 (the forms write it with four digits of year). A time stamp without
// its zone would name no instant. Its instant in UTC and the offset it was
// written at; an instant before 1899-12-30 is below zero: "not set", the time
// of sending. Two forms take it:
// - File: as the JSON file form and the XML message file write it, "t" or a
//   blank may stand for the "T" and "z" for the "Z"; a fraction of one to three
//   digits, since more than the milliseconds a message keeps would be cut.
// - RFC5424: an IETF line's TIMESTAMP, upper-case "T" and "Z" only and a
//   fraction of one to six digits, of which the message keeps the milliseconds
//   (a line file's load names such a line as read with a change). The NILVALUE
//   "-" is refused: a message always has a time.
enum class TISOForm { File, RFC5424 };
struct TISOTimeStamp {
  TDateTime UTC = 0;
  TTimeSpan Offset{};
};
TISOTimeStamp ReadISOTimeStamp(std::string_view AField, std::string_view AText,
                               TISOForm AForm = TISOForm::File);
// The month and day of a BSD time stamp in the XML message file, "MMDD", of a
// day that exists in some year (0229 included).
struct TMonthDay {
  int Month = 0;
  int Day = 0;
};
TMonthDay ReadMonthDay(std::string_view AField, std::string_view AText);
// A time of day "hh:nn:ss" with an optional fraction of one to three digits.
struct TTimeOfDay {
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int Millisecond = 0;
};
TTimeOfDay ReadTimeOfDay(std::string_view AField, std::string_view AText);

// The instant in UTC of a BSD time stamp's local date and time ALocal, read
// from AText of AField, whose day that text writes as ADay. A BSD message keeps
// an instant and sends the local time of it, so a local time the clocks skip
// (the hour a summer time begins) names no instant the message could send as
// written: it is refused (`Time "02:30:00" is not a time of day of 0329 in the
// local time zone`) rather than sent an hour off. A value below zero ("not
// set") stands for the time of sending and passes as it is.
TDateTime LocalInstant(std::string_view AField, std::string_view AText, std::string_view ADay,
                       TDateTime ALocal);

// The text a number reader takes of a JSON value: a number's own text, a
// string's content; any other value as its JSON text ("null", "true"), which
// names no number and shows the value as the client gave it.
std::string NumberText(const TJSONValue &AValue);
// The flag member AKey of a JSON object into AFlag: true or false, or a text
// or number ReadFlag takes ("True", 1, ""). An absent member,
// and null, which gives no value, leave AFlag as it was; any other value raises
// EFieldValueError.
void ReadJSONFlag(const TJSONObject &AObject, std::string_view AKey, bool &AFlag);
// An IETF time stamp's offset from UTC as the JSON forms write it, in two
// whole numbers: hours -23 to 23 and minutes 0 to 59, which take the sign of
// the hours, or hours 0 and minutes -59 to 59 (-05:30 is -5 and 30, -00:30 is
// 0 and -30). Any other pair is refused naming the member at fault.
TTimeSpan ReadOffset(std::string_view AHourField, std::string_view AHours, std::string_view AMinuteField,
                     std::string_view AMinutes);

// JSON texts and saved settings: "TRUE" in any case is true.
bool ReadTrueText(std::string_view AText);
// "True" or "False", as the records and the log lines write a flag.
inline const char *BoolText(bool AValue) { return AValue ? "True" : "False"; }

// Characters AFirst.. (1-based, like the record formats count them) of
// AText, cut short by its end instead of reading past it.
std::string Chars(std::string_view AText, size_t AFirst, size_t ACount);

} // namespace recordtext
