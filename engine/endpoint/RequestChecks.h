#pragma once
// Checks on what a client asks the engine to take, made before anything is
// changed or queued: a configuration's receivers must be ones the engine can
// serve, a batch's parts must be of their kind, and every destination must be
// a receiver the engine has. Each check throws std::runtime_error with a
// reason naming the offending value.
#include "model/StructuredDataReader.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>

class TBaseSysLogMessage;
class TJSONObject;
class TSysLogSvcConfig;

namespace endpoint {

// The receivers of a configuration body: an array (a "receivers" of another
// kind, null included, is refused naming it); a port that is absent (514) or a
// whole number from 1 to 65535, a host the engine can address as "host:port", a
// transport and delimiter spelling the reader takes as what it names (null
// reads as an absent one), a "forwardIpList" that is an array where it is read,
// a "forwardHeader" (not blank) only with at least one address, and no two
// receivers with one host text and port (compared exactly, as messages are
// routed).
void CheckConfigReceivers(const TJSONObject &AConfig);

// The endpoint's port of a configuration body, when it has one: a whole number
// from 1 to 65535, as a JSON number or as a string of digits ("23001"), both of
// which the configuration reads as that port.
void CheckConfigEndpoint(const TJSONObject &AConfig);

// The parts of a batch body: "settings" an object and "messages" an array
// where they are given (null included), refused naming the field.
void CheckBatchParts(const TJSONObject &ABatch);

// A batch name that a DELETE request can carry: "DELETE /Batch/", the name with
// every byte but letters, digits and "-._~" percent-encoded (as the manager
// sends it), the protocol and room for the usual header fields must fit
// AMaxHeaderBytes. A batch that could not be deleted must not start.
void CheckBatchNameDeletable(const std::string &AName, size_t AMaxHeaderBytes);

// Throws "Message N: structured data element M ..." (N the message's place in
// its set or batch, counted from 1) when an IETF message holds an element that
// cannot be written as valid RFC 5424: the message would go out without it.
void CheckStructuredData(const TBaseSysLogMessage &AMessage, size_t APosition);

// Throws "Message N: FIELD ..." when a message cannot go on the wire as it
// would be written (MessageHeaderFault: a header field that is not one word or,
// for IETF, not printable US-ASCII, an IETF version, offset or time stamp the
// header cannot carry, a text-only message without text).
void CheckHeader(const TBaseSysLogMessage &AMessage, size_t APosition);

// Throws "Message N: structured data element M (id): <reason>" for a message
// whose structured-data text does not read.
[[noreturn]] void RefuseStructuredData(const EStructuredDataError &AError, size_t APosition);

// The destinations the engine serves: each receiver's configured host text and port.
using TDestinationSet = std::set<std::pair<std::string, uint16_t>>;
TDestinationSet DestinationsOf(const TSysLogSvcConfig &AConfig);
// Throws "APLACE host HOST: <reason>" for a host no receiver can have
// (ReceiverHostProblem: "127.0.0.010" would reach 127.0.0.8), then "Unknown
// destination host:port" unless the set holds the destination exactly (the host
// text byte for byte, so a NUL in it never matches). APlace names the field:
// `Message 2: "sendTo"`, `"receivers"`.
void CheckDestination(const TDestinationSet &AKnown, std::string_view APlace, const std::string &AHost,
                      uint16_t APort);

} // namespace endpoint
