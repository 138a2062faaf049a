#pragma once
// The shared vocabulary of syslog: transports, stream delimiters, facilities and
// severities with their fixed English names, the priority range, the month
// abbreviations of BSD time stamps, the registered structured-data identifiers,
// and the escaping of the '|'-separated message records. Everything here is pure
// and may be called from any thread.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Each enumeration is stored in one byte and its ordinal is its numeric code.
// A stored value outside the named ones is possible (codes read from files):
// the facility and severity converters below map it to the last value of their
// enumeration (sfLocalUseSeven, slDebug), the transport, delimiter and message
// type converters to the first (UDP, none, BSD).
enum TSysLogTransport : uint8_t { sltUDP, sltTCP, sltTLSv1, sltTLSv1_1, sltTLSv1_2 };

enum TSyslogDelimiter : uint8_t { sdlNone, sdlNewLine, sdlNull, sdlCarriageReturn, sdlLineFeed };

// The message types the records and files name: a BSD message, an IETF one and
// a BSD message that goes out as its text alone.
enum TSyslogMessageType : uint8_t { smtBSD, smtIETF, smtTXT };

enum TSyslogFacility : uint8_t {
  sfKernel,
  sfUserLevel,
  sfMailSystem,
  sfSystemDaemon,
  sfSecurityOne,
  sfSysLogInternal,
  sfLPR,
  sfNNTP,
  sfUUCP,
  sfClockDaemonOne,
  sfSecurityTwo,
  sfFTPDaemon,
  sfNTP,
  sfLogAudit,
  sfLogAlert,
  sfClockDaemonTwo,
  sfLocalUseZero,
  sfLocalUseOne,
  sfLocalUseTwo,
  sfLocalUseThree,
  sfLocalUseFour,
  sfLocalUseFive,
  sfLocalUseSix,
  sfLocalUseSeven
};

enum TSyslogSeverity : uint8_t {
  slEmergency,
  slAlert,
  slCritical,
  slError,
  slWarning,
  slNotice,
  slInformational,
  slDebug
};

// The syslog priority value facility * 8 + severity, 0 to 191.
using TSyslogPRI = uint8_t;
inline constexpr TSyslogPRI SyslogPRIMax = 191;

// Names of the facilities and severities, indexed by code.
inline constexpr std::array<std::string_view, 24> SyslogFacilityNames = {
    "Kernel",      "UserLevel",     "MailSystem",   "SystemDaemon",   "SecurityOne",  "SysLogInternal",
    "LPR",         "NNTP",          "UUCP",         "ClockDaemonOne", "SecurityTwo",  "FTPDaemon",
    "NTP",         "LogAudit",      "LogAlert",     "ClockDaemonTwo", "LocalUseZero", "LocalUseOne",
    "LocalUseTwo", "LocalUseThree", "LocalUseFour", "LocalUseFive",   "LocalUseSix",  "LocalUseSeven"};
inline constexpr std::array<std::string_view, 8> SyslogSeverityNames = {
    "Emergency", "Alert", "Critical", "Error", "Warning", "Notice", "Informational", "Debug"};

// Month abbreviations of BSD time stamps, indexed by month 1 to 12 (entry 0 is
// empty). Fixed English whatever the locale.
inline constexpr std::array<std::string_view, 13> SyslogMonthNames = {
    "", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The structured-data identifiers registered for RFC 5424, in this order.
inline constexpr std::array<std::string_view, 3> IanaStructuredDataIDs = {"timeQuality", "origin", "meta"};

// A facility or severity code a file gives as a 32-bit number: one outside 16
// bits counts as out of range (0xFFFF) instead of wrapping round to a small code
// (65536 would otherwise read as code 0).
uint16_t CodeOf(int32_t AValue);

// Codes 0..22 give that facility; anything else sfLocalUseSeven.
TSyslogFacility IntToFacility(uint16_t ACode);
// The ordinal for 0..22, 23 for any other stored value.
uint16_t FacilityToInt(TSyslogFacility AFacility);
std::string FacilityToString(TSyslogFacility AFacility);
// Exact, case-sensitive name match; anything else gives sfLocalUseSeven.
TSyslogFacility StringToFacility(std::string_view AText);
// The facility AText names exactly; false for any other text. The message
// readers refuse a name that is not in the table rather than read it as
// sfLocalUseSeven.
bool TryStringToFacility(std::string_view AText, TSyslogFacility &AFacility);

// Codes 0..6 give that severity; anything else slDebug.
TSyslogSeverity IntToSeverity(uint16_t ACode);
uint16_t SeverityToInt(TSyslogSeverity ASeverity);
std::string SeverityToString(TSyslogSeverity ASeverity);
TSyslogSeverity StringToSeverity(std::string_view AText);
bool TryStringToSeverity(std::string_view AText, TSyslogSeverity &ASeverity);

// Display texts: "UDP", "TCP", "TLSv1", "TLSv1.1", "TLSv1.2" (out of range: "UDP").
std::string TransportToString(TSysLogTransport ATransport);
// Display texts with literal backslashes: "", "\r\n", "\0", "\r", "\n"
// (out of range: empty).
std::string DelimiterToString(TSyslogDelimiter ADelimiter);
// The transport as the engine's log lines name it: "UDP", "TCP", "TLS 1.0",
// "TLS 1.1", "TLS 1.2" (out of range: "UDP").
std::string TransportLogName(TSysLogTransport ATransport);
// The delimiter one of DelimiterToString's non-empty texts names; false for any
// other text.
bool TryStringToDelimiter(std::string_view AText, TSyslogDelimiter &ADelimiter);

// The engine's XML file: "UDP", "TCP", "TLSv1.0", "TLSv1.1", "TLSv1.2", read
// ignoring letter case; any other text is UDP.
std::string TransportToXml(TSysLogTransport ATransport);
TSysLogTransport TransportFromXml(std::string_view AText);
// Receiver JSON: "UDP", "TCP", "TLS1.0", "TLS1.1", "TLS1.2", read exactly; any
// other text is UDP.
std::string TransportToJson(TSysLogTransport ATransport);
TSysLogTransport TransportFromJson(std::string_view AText);
// The engine's XML file spells delimiters as the display does ("\r\n", "\0",
// "\r", "\n"), read after trimming; any other text is none.
std::string DelimiterToXml(TSyslogDelimiter ADelimiter);
TSyslogDelimiter DelimiterFromXml(std::string_view AText);
// Receiver JSON: "\n" (CR LF, not LF as in the XML file), "\0", "\CR", "\LF";
// blank is none and any other text CR LF.
std::string DelimiterToJson(TSyslogDelimiter ADelimiter);
TSyslogDelimiter DelimiterFromJson(std::string_view AText);

// "BSD", "IETF", "TXT": the "type" of the JSON forms and the text records and
// the "MsgType" of the XML message file (out of range: "BSD").
std::string_view MessageTypeToString(TSyslogMessageType AType);
// AText names AType exactly, as the JSON forms and the text records read it.
bool IsMessageType(std::string_view AText, TSyslogMessageType AType);
// AText names AType in any letter case, as the XML message file reads it.
bool IsMessageTypeIgnoringCase(std::string_view AText, TSyslogMessageType AType);

// Record escaping: '=', '|', #3, #4, LF and CR become "\0x3D", "\0x7C", "\0x03",
// "\0x04", "\0x0A" and "\0x0D", replaced in that order; unescaping reverses it in
// the same order. A backslash is not itself escaped.
std::string EscapeSyslogText(std::string_view AText);
std::string UnescapeSyslogText(std::string_view AText);
