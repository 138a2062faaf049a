// Speed of the message model: wire encoding and parsing of BSD and IETF
// messages and of an IETF time stamp, and reading a message set of 10,000
// messages from JSON, by the tree reader and by the set reader the endpoint uses.
#include "model/RecordText.h"
#include "model/SysLogMessage.h"
#include "model/json/JsonSetReader.h"

#include "TestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

namespace {

// The priority in angle brackets is facility * 8 + severity: 13 is 1 * 8 + 5, and 165 below is 20
// * 8 + 5.
const char *const BSDLine = "<13>Feb  5 17:32:18 10.0.0.99 myapp[1234]: test message from the benchmark";
const char *const IETFLine =
    "<165>1 2003-10-11T22:14:15.003+01:00 host1.example.com app1 4711 ID47 "
    "[exampleSDID@32473 iut=\"3\" eventSource=\"Application\" eventID=\"1011\"][origin ip=\"10.0.0.99\"] "
    "An application event from the benchmark";

// Parses the line anew on each call, so a caller owns its message and can change the content
// without touching another.
std::unique_ptr<TIETFSysLogMessage> MakeIETF() {
  auto m = std::make_unique<TIETFSysLogMessage>();
  m->SetEncodedMessage(IETFLine);
  return m;
}

// The line is parsed once before the loop, so the figure covers EncodedMessage alone.
void BM_EncodeBSD(benchmark::State &state) {
  TBSDSysLogMessage m;
  m.SetEncodedMessage(BSDLine);
  for (auto _ : state)
    benchmark::DoNotOptimize(m.EncodedMessage());
}
BENCHMARK(BM_EncodeBSD);

void BM_ParseBSD(benchmark::State &state) {
  TBSDSysLogMessage m;
  // Built ahead of the loop, so making the string from the literal is not timed.
  const std::string line = BSDLine;
  for (auto _ : state) {
    m.SetEncodedMessage(line);
    benchmark::DoNotOptimize(m.MessageContent().data());
  }
}
BENCHMARK(BM_ParseBSD);

void BM_EncodeIETF(benchmark::State &state) {
  auto m = MakeIETF();
  for (auto _ : state)
    benchmark::DoNotOptimize(m->EncodedMessage());
}
BENCHMARK(BM_EncodeIETF);

// One message object takes the same line on every pass; reading its content afterwards keeps the
// result in use.
void BM_ParseIETF(benchmark::State &state) {
  TIETFSysLogMessage m;
  const std::string line = IETFLine;
  for (auto _ : state) {
    m.SetEncodedMessage(line);
    benchmark::DoNotOptimize(m.MessageContent().data());
  }
}
BENCHMARK(BM_ParseIETF);

// An IETF header's time stamp alone, read as every line file and translated line reads it.
void BM_ReadISOTimeStamp(benchmark::State &state) {
  // The offset has a minutes part, so both its fields count: 12:34:56.123+05:45 is 06:49:56.123 in
  // UTC.
  const std::string text = "2023-02-10T12:34:56.123+05:45";
  for (auto _ : state)
    benchmark::DoNotOptimize(recordtext::ReadISOTimeStamp("timeStamp", text, recordtext::TISOForm::RFC5424));
}
BENCHMARK(BM_ReadISOTimeStamp);

// The document the manager posts: {"messageSet":[...]} with half BSD and half
// IETF messages, each with one destination.
std::string MessageSetText(int ACount) {
  TJSONArray set;
  for (int i = 0; i < ACount; ++i) {
    std::unique_ptr<TBaseSysLogMessage> m;
    if (i % 2 == 0) {
      auto bsd = std::make_unique<TBSDSysLogMessage>();
      bsd->SetEncodedMessage(BSDLine);
      m = std::move(bsd);
    } else {
      m = MakeIETF();
    }
    // Set after the parse, so that it replaces the content taken from the sample line and makes
    // each element differ: i = 3 gives an IETF message with "message number 3 with some text in
    // it".
    m->SetMessageContent("message number " + std::to_string(i) + " with some text in it");
    m->AddSendTo(std::make_unique<TDestinationHost>("receiver", "10.0.0.1", 514));
    set.Add(m->ToJSONObject());
  }
  TJSONObject doc;
  doc.AddPair("messageSet", std::move(set));
  return doc.ToJSON();
}

// Times the whole way from text to messages: parsing the tree, building each message from its
// element, and freeing both at the end of every pass. BM_ParseJSONMessageSetTree and
// BM_BuildMessagesFromParsedSet time the two halves separately on the same set.
void BM_ReadJSONMessageSet(benchmark::State &state) {
  const std::string text = MessageSetText(10000);
  for (auto _ : state) {
    const TJSONObject doc = TJSONObject::ParseJSONObject(text);
    // Points into doc, so doc has to outlive every use of set.
    const TJSONArray *set = doc.GetArray("messageSet");
    std::vector<std::unique_ptr<TBaseSysLogMessage>> messages;
    messages.reserve(set->Count());
    for (size_t i = 0; i < set->Count(); ++i)
      messages.push_back(TBaseSysLogMessage::CreateFromJSONObject(set->Items(i).AsObject()));
    benchmark::DoNotOptimize(messages.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  // The 10000 must match the count given to MessageSetText. The total is divided by the measured
  // time, so 20 passes in one second show as 200,000 messages/s.
  state.counters["messages/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 10000, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadJSONMessageSet)->Unit(benchmark::kMillisecond);

// The endpoint's way: each element's message read straight from the set reader's document.
void BM_ReadJSONMessageSetBySetReader(benchmark::State &state) {
  const std::string text = MessageSetText(10000);
  for (auto _ : state) {
    // A fresh reader on each pass puts its setup and release into the figure, as the tree version
    // does with doc. It must stay alive while the loop below creates messages from its elements.
    TJSONSetReader reader;
    reader.Read(text, "messageSet");
    std::vector<std::unique_ptr<TBaseSysLogMessage>> messages;
    messages.reserve(reader.Count());
    for (size_t i = 0; i < reader.Count(); ++i)
      messages.push_back(TBaseSysLogMessage::CreateFromSetElement(reader, i));
    benchmark::DoNotOptimize(messages.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["messages/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 10000, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadJSONMessageSetBySetReader)->Unit(benchmark::kMillisecond);

// Reading a 4 MB message set into JSON values, without building messages: the
// whole tree at once, or every element in turn from the set reader.
const std::string &FourMegabyteSet() {
  static const std::string text = [] {
    // Averages over 1000 messages to find the count needed for 4 MiB. The division rounds down,
    // hence the + 1: at 500 bytes each, 4194304 / 500 gives 8388, and 8389 messages make 4194500
    // bytes.
    const size_t perMessage = MessageSetText(1000).size() / 1000;
    return MessageSetText(static_cast<int>((4u << 20) / perMessage + 1));
  }();
  // The text is built on the first call and kept until exit, so both 4 MB benchmarks read
  // identical input and neither builds it inside its timed loop.
  return text;
}

void BM_Read4MBSetTree(benchmark::State &state) {
  const std::string &text = FourMegabyteSet();
  for (auto _ : state)
    benchmark::DoNotOptimize(TJSONObject::ParseJSONObject(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Read4MBSetTree)->Unit(benchmark::kMillisecond);

void BM_Read4MBSetBySetReader(benchmark::State &state) {
  const std::string &text = FourMegabyteSet();
  for (auto _ : state) {
    TJSONSetReader reader;
    reader.Read(text, "messageSet");
    // Every element has to be asked for, or the figure would not compare with a full tree parse.
    // Passing the address to DoNotOptimize keeps each call without copying the value.
    for (size_t i = 0; i < reader.Count(); ++i)
      benchmark::DoNotOptimize(&reader.Element(i));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Read4MBSetBySetReader)->Unit(benchmark::kMillisecond);

void BM_ParseJSONMessageSetTree(benchmark::State &state) {
  const std::string text = MessageSetText(10000);
  for (auto _ : state)
    benchmark::DoNotOptimize(TJSONObject::ParseJSONObject(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseJSONMessageSetTree)->Unit(benchmark::kMillisecond);

void BM_BuildMessagesFromParsedSet(benchmark::State &state) {
  // Parsed once outside the loop and kept for the whole run, because set points into it and every
  // pass reads the same tree. Only building and freeing the messages is timed.
  const TJSONObject doc = TJSONObject::ParseJSONObject(MessageSetText(10000));
  const TJSONArray *set = doc.GetArray("messageSet");
  for (auto _ : state) {
    std::vector<std::unique_ptr<TBaseSysLogMessage>> messages;
    messages.reserve(set->Count());
    for (size_t i = 0; i < set->Count(); ++i)
      messages.push_back(TBaseSysLogMessage::CreateFromJSONObject(set->Items(i).AsObject()));
    benchmark::DoNotOptimize(messages.data());
  }
}
BENCHMARK(BM_BuildMessagesFromParsedSet)->Unit(benchmark::kMillisecond);

// The reverse of the tree parse: the document is ready before the loop, so only turning it back
// into text is timed.
void BM_WriteJSONMessageSet(benchmark::State &state) {
  const TJSONObject doc = TJSONObject::ParseJSONObject(MessageSetText(10000));
  for (auto _ : state)
    benchmark::DoNotOptimize(doc.ToJSON());
}
BENCHMARK(BM_WriteJSONMessageSet)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  // Local-time conversions depend on the zone; fix it so figures compare.
  testsupport::ScopedEnv zone("TZ", "Europe/Berlin");
  // Initialize takes the flags it knows out of argv. Whatever remains is reported as unrecognized,
  // and the program ends with 1 before a benchmark runs.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
