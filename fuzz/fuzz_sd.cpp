// Structured-data texts from outside are read whole or refused with
// EStructuredDataError, never a crash. What a list reads writes a text that
// reads back to the same elements, through the wire text and the XML List.
#include "model/StructuredDataReader.h"
#include "model/SyslogParts.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool SameList(const TStructuredDataList &A, const TStructuredDataList &B) {
  if (A.Count() != B.Count())
    return false;
  for (int i = 0; i < A.Count(); ++i)
    if (!(A[i] == B[i]))
      return false;
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  TStructuredDataList list;
  bool read = true;
  try {
    list.SetEncodedData(text);
  } catch (const EStructuredDataError &) {
    read = false;
  }
  if (read) {
    // Reading what the list wrote gives the same list, and so does each
    // element's SD-ID and List as the XML file keeps them.
    const std::string encoded = list.EncodedData();
    TStructuredDataList again;
    again.SetEncodedData(encoded);
    if (!SameList(again, list) || again.EncodedData() != encoded)
      abort();
    for (int i = 0; i < list.Count(); ++i) {
      const TStructuredData &element = list[i];
      if (!element.IsValid())
        abort();
      TStructuredData fromFile;
      if (!sdreader::ReadID(element.ID(), fromFile).IsRead() ||
          !sdreader::ReadList(element.NameValueList(), fromFile).IsRead() || !(fromFile == element))
        abort();
    }
  }
  TStructuredData element;
  try {
    element.SetEncodedValue(text);
  } catch (const EStructuredDataError &) {
  }
  try {
    element.SetNameValueList(text);
  } catch (const EStructuredDataError &) {
  }
  element.SetID(text);
  (void)element.EncodedValue();
  // Values written by the encoder come back unchanged.
  TStructuredData single;
  single.SetName("x");
  single.AddDataPair("v", text);
  TStructuredData back;
  back.SetEncodedValue(single.EncodedValue());
  if (back.Count() != 1 || back.GetParamValue(0) != text)
    abort();
  back.SetNameValueList(single.NameValueList());
  if (back.Count() != 1 || back.GetParamValue(0) != text)
    abort();
  return 0;
}
