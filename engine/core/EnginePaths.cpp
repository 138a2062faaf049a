/*
 * Joins fixed relative names onto one data folder, so both default files move together with it.
 */
#include "engine/core/EnginePaths.h"

#include "foundation/Utilities.h"

std::string EngineDataFolder() { return TUtilities::CommonAppDataDir() + "/Velquist/Quendrel/Svc"; }

std::string DefaultConfigFileName() { return EngineDataFolder() + "/SvcConfig.xml"; }

std::string DefaultCronIndexFileName() { return EngineDataFolder() + "/Cron/CronIndex.xml"; }
