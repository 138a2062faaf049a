#pragma once
// Where the engine keeps its files: <common application-data
// folder>/Velquist/Quendrel/Svc, the common folder being $QUENDREL_DATA_DIR when
// set (see TUtilities::CommonAppDataDir).
#include <string>

std::string EngineDataFolder();
// <data folder>/SvcConfig.xml
std::string DefaultConfigFileName();
// <data folder>/Cron/CronIndex.xml
std::string DefaultCronIndexFileName();
