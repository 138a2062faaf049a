#pragma once
// The translation between Beast's HTTP messages and the endpoint's own request
// and answer: the target split into path and query, Basic credentials, and the
// answer's status line, headers and body. No socket is involved, so tests and
// fuzzers drive it directly.
#include "engine/endpoint/EndPointRequest.h"

#include <boost/beast/core/buffer_traits.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/optional.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace endpoint {

// A request's body: Beast's string body, read by appending each piece that
// arrives, where Beast's own reader zero-fills the room for a piece before
// copying it in (which costs as much again as the copy).
struct TRequestBody {
  using value_type = std::string;
  static std::uint64_t size(const value_type &ABody) { return ABody.size(); }

  class reader {
  public:
    template <bool isRequest, class Fields>
    reader(boost::beast::http::header<isRequest, Fields> &, value_type &ABody) : FBody(ABody) {}

    void init(const boost::optional<std::uint64_t> &ALength, boost::beast::error_code &AError) {
      AError = {};
      if (!ALength)
        return;
      if (*ALength > FBody.max_size()) {
        AError = boost::beast::http::error::buffer_overflow;
        return;
      }
      FBody.reserve(static_cast<size_t>(*ALength));
    }

    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence &ABuffers, boost::beast::error_code &AError) {
      const std::size_t extra = boost::beast::buffer_bytes(ABuffers);
      if (extra > FBody.max_size() - FBody.size()) {
        AError = boost::beast::http::error::buffer_overflow;
        return 0;
      }
      AError = {};
      for (const auto piece : boost::beast::buffers_range_ref(ABuffers))
        FBody.append(static_cast<const char *>(piece.data()), piece.size());
      return extra;
    }

    void finish(boost::beast::error_code &AError) { AError = {}; }

  private:
    value_type &FBody;
  };

  using writer = boost::beast::http::string_body::writer;
};

using THttpRequest = boost::beast::http::request<TRequestBody>;
using THttpResponse = boost::beast::http::response<boost::beast::http::string_body>;

// The reason phrase HTTP gives a status code.
std::string DefaultReason(int AStatus);

// A target in absolute form ("http://host:port/path?query", as proxies send it)
// reduced to the path and the query the resources see; an origin-form target as it is.
std::string OriginForm(std::string_view ATarget);
// The authority ("host:port") of a target in absolute form, which names the
// host the request is for in place of its Host header; false for any other form.
bool TargetAuthority(std::string_view ATarget, std::string &AAuthority);

// Reads an Authorization value. Basic credentials that decode fill the user name
// and password (HasCredentials); Basic credentials that do not decode leave the
// request without any. False when the value names another scheme.
bool ReadAuthorization(std::string_view AValue, TEndPointRequest &ARequest);

// Fills ARequest from a parsed request, whose body moves over. False when the
// request names an authorisation scheme other than Basic: it is then answered
// with RefuseScheme and never dispatched.
bool BuildRequest(THttpRequest &AHttp, const std::string &ARemoteAddress, TEndPointRequest &ARequest);

// The 401 answer to a request that names an authorisation scheme other than Basic.
void RefuseScheme(TEndPointResponse &AResponse);

// The HTTP answer for a handled request. A response with an AuthRealm becomes a
// 401 with a Basic challenge; a text body goes out in its character set; a HEAD
// request gets the headers alone. The body and content type of AResponse move
// over into the answer.
THttpResponse BuildResponse(const TEndPointRequest &ARequest, TEndPointResponse &AResponse, unsigned AVersion,
                            bool AKeepAlive);

} // namespace endpoint
