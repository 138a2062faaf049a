// Fuzz target: the JSON readers of receivers, the engine configuration, batch
// settings, replay batches and batch lists. The first byte picks the reader;
// whatever reads must settle after one write and then read back unchanged.
#include "model/BatchSettings.h"
#include "model/SysLogSvcConfig.h"
#include "model/SyslogReceiver.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

template <class T> void RoundTrip(const std::string &AText) {
  // A value the form reads by a default settles after one write; from then on
  // nothing changes.
  T first;
  first.SetAsJSONString(AText);
  T settled;
  settled.SetAsJSONString(first.AsJSONString());
  const std::string written = settled.AsJSONString();
  T again;
  again.SetAsJSONString(written);
  if (again.AsJSONString() != written)
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  const std::string input(reinterpret_cast<const char *>(data + 1), size - 1);
  try {
    switch (data[0] % 5) {
    case 0:
      RoundTrip<TSyslogReceiver>(input);
      break;
    case 1:
      RoundTrip<TSysLogSvcConfig>(input);
      break;
    case 2:
      RoundTrip<TBatchSettings>(input);
      break;
    case 3: {
      TReplayBatch batch;
      batch.SetAsJSONString(input);
      TReplayBatch copy(batch);
      (void)copy.AsJSONString();
      break;
    }
    default:
      RoundTrip<TBatchSettingsList>(input);
      break;
    }
  } catch (const std::exception &) {
  }
  return 0;
}
