// The message editors, the structured-data editor with its SD-ID picker and the
// raw-text translator, on sample messages.
#include "Screens.h"

#include "manager/dialogs/messages/IETFMessageEdit.h"
#include "manager/dialogs/messages/INAStructuredDataIDSelect.h"
#include "manager/dialogs/messages/MessageEdit.h"
#include "manager/dialogs/messages/StructuredDataEdit.h"
#include "manager/dialogs/messages/TextTranslator.h"

namespace {

// Opens the message dialogs on sample data that each maker builds for itself. The two sample
// helpers decode a complete wire message first, which fills the header, and then replace its
// content with the text the screen wants; line breaks in that text so never pass through the wire
// decoder. The editors get a raw pointer to a local object that is freed when the maker returns,
// before main shows the window, so a dialog has to take what it needs in its constructor.
std::unique_ptr<TBSDSysLogMessage> BSDSample(const std::string &text) {
  auto message = std::make_unique<TBSDSysLogMessage>();
  message->SetEncodedMessage("<34>Oct 11 22:14:15 mymachine su[2201]: x");
  message->SetMessageContent(text);
  return message;
}

// The wire form carries two structured-data elements, so the editor has more than one to list. Its
// priority 165 is 20 * 8 + 5, facility 20 with severity 5.
std::unique_ptr<TIETFSysLogMessage> IETFSample(const std::string &text) {
  auto message = std::make_unique<TIETFSysLogMessage>();
  message->SetEncodedMessage(
      "<165>1 2003-10-11T22:14:15.003+02:00 mymachine.example.com evntslog worker-7 ID47 "
      "[exampleSDID@32473 iut=\"3\" eventSource=\"Application\" eventID=\"1011\"]"
      "[timeQuality tzKnown=\"1\" isSynced=\"1\"] x");
  message->SetMessageContent(text);
  return message;
}

TScreen MessageEdit("MessageEdit", [](int language) {
  auto message = BSDSample("'su root' failed for lonvick on /dev/pts/8");
  return Window<TfmMessageEdit>(nullptr, message.get(), language);
});

TScreen MessageEditMultiLine("MessageEdit-multiline", [](int language) {
  // Lines end in a bare \n here and in \r\n in the IETF counterpart, so the two screens cover both
  // kinds of break.
  auto message =
      BSDSample("Traceback (most recent call last):\n  File \"job.py\", line 12\nValueError: bad input");
  return Window<TfmMessageEdit>(nullptr, message.get(), language);
});

TScreen MessageEditNew("MessageEdit-new", [](int language) {
  // A null message opens the editor with nothing to edit. The cast gives the null its message
  // type, which a bare nullptr would lose on its way through the Window template.
  return Window<TfmMessageEdit>(nullptr, static_cast<const TBSDSysLogMessage *>(nullptr), language);
});

TScreen IETFMessageEdit("IETFMessageEdit", [](int language) {
  auto message = IETFSample("An application event log entry...");
  return Window<TfmIETFMessageEdit>(nullptr, message.get(), language);
});

TScreen IETFMessageEditMultiLine("IETFMessageEdit-multiline", [](int language) {
  auto message = IETFSample("first line\r\nsecond line\r\nthird line");
  return Window<TfmIETFMessageEdit>(nullptr, message.get(), language);
});

TScreen StructuredDataEdit("StructuredDataEdit", [](int language) {
  TStructuredData element;
  element.SetEncodedValue(R"([exampleSDID@32473 iut="3" eventSource="Application" eventID="1011"])");
  return Window<TfmStructuredDataEdit>(nullptr, language, &element);
});

TScreen INAStructuredDataIDSelect("INAStructuredDataIDSelect", [](int language) {
  return Window<TfmINAStructuredDataIDSelect>(nullptr, language);
});

TScreen TextTranslator("TextTranslator", [](int language) {
  return Window<TfmTextTranslator>(
      nullptr, language, std::string("<34>Oct 11 22:14:15 mymachine su: 'su root' failed for lonvick"),
      false);
});

} // namespace
