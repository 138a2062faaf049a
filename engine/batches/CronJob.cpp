#include "engine/batches/CronJob.h"
#include "foundation/AsciiText.h"

#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>

#include "foundation/Exceptions.h"
#include "foundation/Format.h"
#include "foundation/Utilities.h"
#include "foundation/platform/AtomicFile.h"
#include "foundation/platform/Folders.h"
#include "model/BatchSettings.h"
#include "model/RecordText.h"

namespace {

int32_t ReadInteger(const pugi::xml_attribute &AAttribute, int32_t ADefault) {
  return TUtilities::StrToIntDef(AAttribute.value(), ADefault);
}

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

void TCronJob::SetBatchSettings(const TBatchSettings &ASettings) {
  FBatchSettings = std::make_unique<TBatchSettings>(&ASettings);
}

// ---- TCronJobList ----

TCronJobList::TCronJobList() = default;
TCronJobList::~TCronJobList() = default;

TCronJob &TCronJobList::Jobs(size_t AIndex) {
  if (AIndex >= FJobs.size())
    throw std::out_of_range(Format("Argument out of range: %d", static_cast<int>(AIndex)));
  return *FJobs[AIndex];
}

void TCronJobList::SetJobs(size_t AIndex, std::unique_ptr<TCronJob> AJob) {
  if (AIndex >= FJobs.size())
    throw std::out_of_range(Format("Argument out of range: %d", static_cast<int>(AIndex)));
  FJobs[AIndex] = std::move(AJob);
}

void TCronJobList::Add(std::unique_ptr<TCronJob> AJob) { FJobs.push_back(std::move(AJob)); }

void TCronJobList::Delete(size_t AIndex) {
  if (AIndex >= FJobs.size())
    throw std::out_of_range(Format("Argument out of range: %d", static_cast<int>(AIndex)));
  FJobs.erase(FJobs.begin() + static_cast<std::ptrdiff_t>(AIndex));
}

void TCronJobList::Clear() { FJobs.clear(); }

std::string TCronJobList::ToXMLText() const {
  pugi::xml_document doc;
  pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "utf-8";
  pugi::xml_node root = doc.append_child("CronJobs");
  for (const auto &job : FJobs) {
    const TBatchSettings &settings = job->BatchSettings();
    pugi::xml_node node = root.append_child("CronJob");
    node.append_attribute("Name") = settings.BatchName().c_str();
    node.append_attribute("BatchFileName") = job->BatchFileName().c_str();
    // A job without a start time gets an empty text, which reads back as none.
    node.append_attribute("StartTime") =
        settings.HasStartTime() ? CronStartTimeText(settings.BatchStartTime()).c_str() : "";
    node.append_attribute("RepeatUnit") = settings.BatchRepeatUnit();
    node.append_attribute("RepeatInterval") = settings.BatchRepeatInterval();
    node.append_attribute("MsgInterval") = settings.MessageInterval();
    node.append_attribute("RandomizeMsgInterval") = recordtext::BoolText(settings.RandomizeMessageInterval());
    node.append_attribute("RandomizeMsgOrder") = recordtext::BoolText(settings.RandomizeMessageOrder());
    node.append_attribute("ReceiverSendPattern") = settings.ReceiverSendPattern();
    node.append_attribute("Framing") = settings.Framing();
    node.append_child("Receivers");
  }
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

void TCronJobList::FromXMLText(const std::string &AText) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(
      AText.data(), AText.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_auto);
  if (!parsed)
    throw std::runtime_error(
        Format("XML parse error at offset %d: %s", static_cast<int>(parsed.offset), parsed.description()));
  for (pugi::xml_node child = doc.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_doctype)
      throw std::runtime_error("XML document type declarations are not accepted");

  const pugi::xml_node jobs = FindCronJobs(doc);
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
    if (auto a = element.attribute("StartTime"); a && *a.value() != '\0')
      settings.SetBatchStartTime(TUtilities::ConvertDateTimeString(a.value()));
    settings.SetBatchRepeatUnit(ReadInteger(element.attribute("RepeatUnit"), 1));
    settings.SetBatchRepeatInterval(ReadInteger(element.attribute("RepeatInterval"), 1));
    settings.SetMessageInterval(ReadInteger(element.attribute("MsgInterval"), 10));
    settings.SetRandomizeMessageInterval(
        recordtext::ReadXmlFlag(element.attribute("RandomizeMsgInterval").value()));
    settings.SetRandomizeMessageOrder(
        recordtext::ReadXmlFlag(element.attribute("RandomizeMsgOrder").value()));
    settings.SetReceiverSendPattern(ReadInteger(element.attribute("ReceiverSendPattern"), 0));
    settings.SetFraming(ReadInteger(element.attribute("Framing"), 0));
    FJobs.push_back(std::move(job));
  }
}

void TCronJobList::LoadFromStream(std::istream &AStream) {
  std::ostringstream text;
  text << AStream.rdbuf();
  FromXMLText(text.str());
}

void TCronJobList::SaveToStream(std::ostream &AStream) const { AStream << ToXMLText(); }

void TCronJobList::LoadFromFile(const std::string &AFileName) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(AFileName, error))
    return;
  std::ifstream in(AFileName, std::ios::binary);
  if (!in)
    throw std::runtime_error(Format("Unable to open %s", AFileName));
  LoadFromStream(in);
}

void TCronJobList::SaveToFile(const std::string &AFileName) const {
  const std::filesystem::path path(AFileName);
  if (path.has_parent_path())
    folders::CreateFolders(path.parent_path().string());
  // The engine's files are its own user's, whatever umask it was started with.
  atomicfile::WriteFileAtomically(AFileName, ToXMLText(), folders::KFileMode);
}
