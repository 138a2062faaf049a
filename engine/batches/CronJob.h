#pragma once
// Saved batches (cron jobs): each keeps its settings in the index file
// "CronIndex.xml" and its messages in a message file of its own.
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "foundation/platform/DateTime.h"
#include "model/OwningList.h"

class TBatchSettings;

class TCronJob {
public:
  // With null: an empty file name and default settings; otherwise a copy of AJob.
  explicit TCronJob(const TCronJob *AJob = nullptr);
  ~TCronJob();
  TCronJob(const TCronJob &) = delete;
  TCronJob &operator=(const TCronJob &) = delete;

  const std::string &BatchFileName() const { return FBatchFileName; }
  void SetBatchFileName(const std::string &AValue) { FBatchFileName = AValue; }
  // The job's own settings object.
  TBatchSettings &BatchSettings() { return *FBatchSettings; }
  const TBatchSettings &BatchSettings() const { return *FBatchSettings; }
  TDateTime LastRun() const { return FLastRun; }

private:
  std::string FBatchFileName;
  std::unique_ptr<TBatchSettings> FBatchSettings;
  TDateTime FLastRun = 0;
};

// The saved batches in index order, with the XML index file.
class TCronJobList {
public:
  TCronJobList();
  ~TCronJobList();
  TCronJobList(const TCronJobList &) = delete;
  TCronJobList &operator=(const TCronJobList &) = delete;

  size_t Count() const { return FJobs.size(); }
  // Index 0 to Count()-1; others raise an argument-out-of-range error.
  TCronJob &Jobs(size_t AIndex);
  void Add(std::unique_ptr<TCronJob> AJob);
  void Delete(size_t AIndex);
  void Clear();

  // Appends the jobs of the index file; a missing file adds nothing. Raises
  // when the file is not well-formed XML, a StartTime does not convert or a
  // number or flag does not read exactly, naming the batch.
  void LoadFromFile(const std::string &AFileName);
  // Writes the index, creating its folder (and parents) when missing.
  void SaveToFile(const std::string &AFileName) const;
  void LoadFromStream(std::istream &AStream);
  void SaveToStream(std::ostream &AStream) const;
  // The index document as text, and appending the jobs of such a text.
  std::string ToXMLText() const;
  void FromXMLText(const std::string &AText);

private:
  TOwningList<TCronJob, TIndexFault::OutOfRange> FJobs;
};

// "YYYY-MMM-DD hh:nn:ss" with the English month abbreviation in title case
// ("2023-Mar-05 14:07:09"), whatever the locale; the index's StartTime form.
std::string CronStartTimeText(TDateTime AValue);
