/*
 * Builds the engine's file paths by joining fixed suffixes onto a common folder; every path passes
 * through the one-argument EngineDataFolder, so a change to its suffix moves them all.
 */
#include "model/EnginePaths.h"

#include "foundation/Utilities.h"

std::string EngineDataFolder() { return EngineDataFolder(TUtilities::CommonAppDataDir()); }

std::string EngineDataFolder(const std::string &commonFolder) {
  return commonFolder + "/Velquist/Quendrel/Svc";
}

std::string DefaultConfigFileName() { return EngineDataFolder() + "/SvcConfig.xml"; }

std::string DefaultConfigFileName(const std::string &commonFolder) {
  return EngineDataFolder(commonFolder) + "/SvcConfig.xml";
}

std::string DefaultCronIndexFileName() { return EngineDataFolder() + "/Cron/CronIndex.xml"; }
