#pragma once
// Base64 with the standard alphabet and "=" padding, on one line: Basic
// credentials, the password cipher texts and anything else the programs encode.
#include <string>
#include <string_view>

std::string EncodeBase64(std::string_view ABytes);

// Decodes exactly the text given (no blanks or line breaks; callers strip what
// their format allows first). Empty text is empty bytes; false, with AOut
// untouched, when the text is not Base64.
bool DecodeBase64(std::string_view AText, std::string &AOut);
