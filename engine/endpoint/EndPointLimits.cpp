#include "engine/endpoint/EndPointLimits.h"

#include "foundation/EnvSetting.h"

#include <limits>
#include <type_traits>

TEndPointLimits TEndPointLimits::FromEnvironment() {
  TEndPointLimits l;
  auto read = [](const char *name, auto &field, const char *unit) {
    using TField = std::remove_reference_t<decltype(field)>;
    // A number the field cannot hold would wrap (an idle time-out turned
    // negative cuts every connection at once): it is refused like any other.
    if (const auto n = PositiveEnvNumber(name, std::numeric_limits<TField>::max(), unit))
      field = static_cast<TField>(*n);
  };
  read("QUENDREL_HTTP_MAX_HEADER_BYTES", l.MaxHeaderBytes, "bytes");
  read("QUENDREL_HTTP_MAX_BODY_BYTES", l.MaxBodyBytes, "bytes");
  read("QUENDREL_HTTP_IDLE_SECONDS", l.IdleTimeoutSeconds, "seconds");
  read("QUENDREL_HTTP_HEADER_SECONDS", l.HeaderTimeoutSeconds, "seconds");
  read("QUENDREL_HTTP_BODY_SECONDS", l.BodyTimeoutSeconds, "seconds");
  read("QUENDREL_HTTP_MAX_CONNECTIONS", l.MaxConnections, "connections");
  return l;
}
