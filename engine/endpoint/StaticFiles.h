#pragma once
// The shipped files the REST endpoint serves as they are: the start page and the
// icon beside the program, the guide, and the pages of the api folder, each with
// its content type; a missing start page or API index is answered with the
// engine's name.
#include "engine/endpoint/EndPointRequest.h"

#include <string>

namespace endpoint {

// gzip (zlib deflate, default level, window bits 31) of a byte string.
std::string GzipBytes(const std::string &ABytes);

// Fill a response from a file that exists; throw when it cannot be read.
void ServeIcon(TEndPointResponse &AResponse, const std::string &AFileName);
void ServePng(TEndPointResponse &AResponse, const std::string &AFileName);
void ServeCss(TEndPointResponse &AResponse, const std::string &AFileName);
void ServeJavaScript(TEndPointResponse &AResponse, const std::string &AFileName);

// The file AName of the api folder in AAppDir.
std::string ApiFilePath(const std::string &AAppDir, const std::string &AName);

// index.html of AAppDir as text.
void ServeStartPage(const std::string &AAppDir, TEndPointResponse &AResponse);
// favicon.ico of AAppDir; an empty answer when there is none.
void ServeFavicon(const std::string &AAppDir, TEndPointResponse &AResponse);
// The guide (GettingStartedGuide.pdf of AAppDir); an empty answer when there is none.
void ServeGuide(const std::string &AAppDir, TEndPointResponse &AResponse);
// The api folder's index.html; on an HTTPS endpoint (AHttps) the quoted scheme
// "http://" in it reads "https://".
void ServeApiIndex(const std::string &AAppDir, bool AHttps, TEndPointResponse &AResponse);
// A page of the api folder, served by its extension. A name that is not a plain
// file name, or a file that is missing or lies outside the folder once links
// are resolved, is logged (with ARequestPath) and answered 404.
void ServeApiFile(const std::string &AAppDir, const std::string &AName, const std::string &ARequestPath,
                  TEndPointResponse &AResponse);

} // namespace endpoint
