#pragma once
// The saved-batch thread: owns the list of saved batches, read from the index
// file when it is made, and the folder their files live in. Its thread body is
// the base's, which returns at once; nothing plays saved batches yet.
#include <memory>
#include <string>

#include "engine/batches/CronJob.h"
#include "foundation/CustomThread.h"

class TCronThread : public TCustomThread {
public:
  // Loads AIndexFileName when it exists (raising when it is not a well-formed
  // index) and makes sure its folder exists; a folder that cannot be made is
  // logged as "Unable to create Cron Job Folder %s. %s" and the thread is made
  // all the same.
  explicit TCronThread(const std::string &AIndexFileName);
  ~TCronThread() override;

  TCronJobList &List() { return *FList; }
  const std::string &JobFolder() const { return FJobFolder; }

private:
  std::unique_ptr<TCronJobList> FList;
  std::string FJobFolder;
};
