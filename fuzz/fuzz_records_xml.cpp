// Fuzz target: the XML readers of the record files (engine configuration,
// message files) and the line readers of ".bsd" and ".ietf" files. The first
// byte picks the reader; whatever reads must settle after one write and read back the same.
#include "model/MessageComparison.h"
#include "model/SysLogMessage.h"
#include "model/SysLogMessageCollection.h"
#include "model/SysLogSvcConfig.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  const std::string_view input(reinterpret_cast<const char *>(data + 1), size - 1);
  try {
    switch (data[0] % 4) {
    case 0: {
      // Values the file reads by a default settle after one write; from then
      // on nothing changes.
      TSysLogSvcConfig config;
      config.FromXMLString(std::string(input));
      TSysLogSvcConfig settled;
      settled.FromXMLString(config.ToXMLString());
      const std::string json = settled.AsJSONString();
      TSysLogSvcConfig again;
      again.FromXMLString(settled.ToXMLString());
      if (again.AsJSONString() != json)
        abort();
      break;
    }
    case 1: {
      TSysLogMessageCollection messages;
      messages.LoadFromXMLText(input);
      const std::string xml = messages.ToXmlText();
      TSysLogMessageCollection again;
      try {
        again.LoadFromXMLText(xml);
      } catch (const std::exception &) {
        abort(); // what the list wrote must read
      }
      if (again.Count() != messages.Count())
        abort();
      // Structured data comes back exactly, escapes and all, and every other
      // field as the save's verdict compares it.
      for (int i = 0; i < messages.Count(); ++i) {
        if (messages[i].Kind() == TSysLogMessageKind::IETF &&
            static_cast<const TIETFSysLogMessage &>(messages[i]).StructuredData().EncodedData() !=
                static_cast<const TIETFSysLogMessage &>(again[i]).StructuredData().EncodedData())
          abort();
        if (!MessageChange(messages[i], again[i]).empty())
          abort();
      }
      break;
    }
    case 2:
    default: {
      // What a line file loads, written back one wire text and CR LF per
      // message as the line writers write it, loads again whole: no line left
      // out, none read with a change, every message writing the same line. (An
      // empty IETF header field read from a line is written "-" and reads back
      // as "-": the same on the wire, though the fields differ.)
      const bool bsd = data[0] % 4 == 2;
      auto load = [bsd](TSysLogMessageCollection &AInto, std::string_view AText, bool APreserveNewLines) {
        return bsd ? AInto.LoadFromBSDText(AText, APreserveNewLines)
                   : AInto.LoadFromIETFText(AText, APreserveNewLines);
      };
      TSysLogMessageCollection messages;
      load(messages, input, data[0] & 4);
      std::string file;
      for (int i = 0; i < messages.Count(); ++i)
        file += messages[i].EncodedMessage() + "\r\n";
      TSysLogMessageCollection again;
      if (!load(again, file, true).Empty() || again.Count() != messages.Count())
        abort();
      for (int i = 0; i < messages.Count(); ++i)
        if (again[i].EncodedMessage() != messages[i].EncodedMessage() ||
            again[i].MessageContent() != messages[i].MessageContent())
          abort();
      break;
    }
    }
  } catch (const std::exception &) {
  }
  return 0;
}
