// Structured-data texts from outside never raise: malformed parts are skipped.
// Whatever an element list writes reads back to the same text.
#include "model/SyslogParts.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  TStructuredDataList list;
  list.SetEncodedData(text);
  const std::string encoded = list.EncodedData();
  // Reading what the list wrote gives the same list.
  TStructuredDataList again;
  again.SetEncodedData(encoded);
  if (again.EncodedData() != encoded)
    abort();
  for (int i = 0; i < list.Count(); ++i) {
    const TStructuredData &element = list[i];
    (void)element.ID();
    (void)element.NameValueList();
    for (int p = 0; p < element.Count(); ++p)
      (void)element.GetParamValue(p);
  }
  TStructuredData element;
  element.SetEncodedValue(text);
  element.SetNameValueList(text);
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
  return 0;
}
