#pragma once
// The translation between Beast's HTTP messages and the endpoint's own request
// and answer: the target split into path and query, Basic credentials, and the
// answer's status line, headers and body. No socket is involved, so tests and
// fuzzers drive it directly.
#include "engine/endpoint/EndPointRequest.h"

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <string>
#include <string_view>

namespace endpoint {

using THttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
using THttpResponse = boost::beast::http::response<boost::beast::http::string_body>;

// The reason phrase HTTP gives a status code.
std::string DefaultReason(int AStatus);

// A target in absolute form ("http://host:port/path?query", as proxies send it)
// reduced to the path and the query the resources see; an origin-form target as it is.
std::string OriginForm(std::string_view ATarget);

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
