#include "engine/batches/CronJob.h"
#include "foundation/AsciiText.h"

#include <filesystem>
#include <istream>
#include <ostream>
#include <pugixml.hpp>
#include <stdexcept>

#include "foundation/Format.h"
#include "foundation/Utilities.h"
#include "foundation/platform/AtomicFile.h"
#include "foundation/platform/FileBytes.h"
#include "foundation/platform/Folders.h"
#include "model/BatchSettings.h"
#include "model/RecordText.h"
#include "model/XmlSupport.h"

namespace {

pugi::xml_node FindCronJobs(const pugi::xml_document &ADoc) {
  const pugi::xml_node root = ADoc.document_element();
  if (!root)
    return {};
  const pugi::xml_node below = root.child("CronJobs");
  if (below)
    return below;
  // The index is written with "CronJobs" as its root; read that form back too.
  if (std::string(root.name()) == "CronJobs")
    return root;
  return {};
}

// Appends the jobs of a cron index to AJobs: "CronJobs" below the root, or as
// the root itself.
void ReadJobs(const pugi::xml_document &ADoc, TOwningList<TCronJob, TIndexFault::OutOfRange> &AJobs) {
  const pugi::xml_node jobs = FindCronJobs(ADoc);
  if (!jobs)
    return;
  for (pugi::xml_node element = jobs.first_child(); element; element = element.next_sibling()) {
    if (element.type() != pugi::node_element)
      continue;
    auto job = std::make_unique<TCronJob>();
    TBatchSettings &settings = job->BatchSettings();
    if (auto a = element.attribute("Name"))
      settings.SetBatchName(a.value());
    if (auto a = element.attribute("BatchFileName"))
      job->SetBatchFileName(a.value());
    if (auto a = element.attribute("StartTime"); a && *a.value() != '\0') {
      // The index stops the engine's start: the reason names the batch and the text.
      try {
        settings.SetBatchStartTime(TUtilities::ConvertDateTimeString(a.value()));
      } catch (const std::exception &e) {
        throw std::runtime_error(Format("Batch %s: StartTime \"%s\" is not a date and time: %s",
                                        settings.BatchName(), std::string(a.value()), std::string(e.what())));
      }
    }
    // The numbers and flags read exactly, or the index stops the start naming
    // the batch, the attribute and its value: a number or flag read as a
    // default would keep a saved batch that is not the one written. A missing
    // attribute keeps the index's default.
    try {
      auto number = [&](const char *AName, int32_t AAbsent) {
        const pugi::xml_attribute a = element.attribute(AName);
        return a ? recordtext::ReadInt32(AName, a.value()) : AAbsent;
      };
      auto flag = [&](const char *AName) {
        const pugi::xml_attribute a = element.attribute(AName);
        return a && recordtext::ReadFlag(AName, a.value());
      };
      settings.SetBatchRepeatUnit(number("RepeatUnit", 1));
      settings.SetBatchRepeatInterval(number("RepeatInterval", 1));
      settings.SetMessageInterval(number("MsgInterval", 10));
      settings.SetRandomizeMessageInterval(flag("RandomizeMsgInterval"));
      settings.SetRandomizeMessageOrder(flag("RandomizeMsgOrder"));
      settings.SetReceiverSendPattern(number("ReceiverSendPattern", 0));
      settings.SetFraming(number("Framing", 0));
    } catch (const recordtext::EFieldValueError &e) {
      throw std::runtime_error(Format("Batch %s: %s", settings.BatchName(), std::string(e.what())));
    }
    AJobs.push_back(std::move(job));
  }
}

} // namespace

std::string CronStartTimeText(TDateTime AValue) {
  int year, month, day, hour, minute, second, ms;
  DecodeDateTime(AValue, year, month, day, hour, minute, second, ms);
  return Format("%.4d-%s-%.2d %.2d:%.2d:%.2d", year, MonthAbbreviation(month), day, hour, minute, second);
}

// ---- TCronJob ----

TCronJob::TCronJob(const TCronJob *AJob) {
  if (AJob) {
    FBatchFileName = AJob->FBatchFileName;
    FBatchSettings = std::make_unique<TBatchSettings>(AJob->FBatchSettings.get());
    FLastRun = AJob->FLastRun;
  } else {
    FBatchSettings = std::make_unique<TBatchSettings>();
  }
}

TCronJob::~TCronJob() = default;

// ---- TCronJobList ----

TCronJobList::TCronJobList() = default;
TCronJobList::~TCronJobList() = default;

TCronJob &TCronJobList::Jobs(size_t AIndex) { return FJobs.Get(static_cast<std::ptrdiff_t>(AIndex)); }

void TCronJobList::Add(std::unique_ptr<TCronJob> AJob) { FJobs.push_back(std::move(AJob)); }

void TCronJobList::Delete(size_t AIndex) { FJobs.Delete(static_cast<std::ptrdiff_t>(AIndex)); }

void TCronJobList::Clear() { FJobs.clear(); }

std::string TCronJobList::ToXMLText() const {
  pugi::xml_document doc;
  xmlsupport::AddDeclaration(doc);
  pugi::xml_node root = doc.append_child("CronJobs");
  for (const auto &job : FJobs) {
    const TBatchSettings &settings = job->BatchSettings();
    pugi::xml_node node = root.append_child("CronJob");
    xmlsupport::SetAttribute(node, "Name", settings.BatchName());
    xmlsupport::SetAttribute(node, "BatchFileName", job->BatchFileName());
    // A job without a start time gets an empty text, which reads back as none.
    xmlsupport::SetAttribute(node, "StartTime",
                             settings.HasStartTime() ? CronStartTimeText(settings.BatchStartTime()) : "");
    xmlsupport::SetAttribute(node, "RepeatUnit", std::to_string(settings.BatchRepeatUnit()));
    xmlsupport::SetAttribute(node, "RepeatInterval", std::to_string(settings.BatchRepeatInterval()));
    xmlsupport::SetAttribute(node, "MsgInterval", std::to_string(settings.MessageInterval()));
    xmlsupport::SetAttribute(node, "RandomizeMsgInterval",
                             recordtext::BoolText(settings.RandomizeMessageInterval()));
    xmlsupport::SetAttribute(node, "RandomizeMsgOrder",
                             recordtext::BoolText(settings.RandomizeMessageOrder()));
    xmlsupport::SetAttribute(node, "ReceiverSendPattern", std::to_string(settings.ReceiverSendPattern()));
    xmlsupport::SetAttribute(node, "Framing", std::to_string(settings.Framing()));
    node.append_child("Receivers");
  }
  return xmlsupport::SaveToString(doc);
}

void TCronJobList::FromXMLText(const std::string &AText) {
  pugi::xml_document doc;
  xmlsupport::Load(doc, AText);
  ReadJobs(doc, FJobs);
}

void TCronJobList::LoadFromStream(std::istream &AStream) {
  pugi::xml_document doc;
  xmlsupport::Load(doc, AStream);
  ReadJobs(doc, FJobs);
}

void TCronJobList::SaveToStream(std::ostream &AStream) const { AStream << ToXMLText(); }

void TCronJobList::LoadFromFile(const std::string &AFileName) {
  if (!FileExists(AFileName))
    return;
  FromXMLText(ReadWholeFile(AFileName));
}

void TCronJobList::SaveToFile(const std::string &AFileName) const {
  const std::filesystem::path path(AFileName);
  if (path.has_parent_path())
    folders::CreateFolders(path.parent_path().string());
  // The engine's files are its own user's, whatever umask it was started with.
  atomicfile::WriteFileAtomically(AFileName, ToXMLText(), folders::KFileMode);
}
