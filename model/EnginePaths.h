#pragma once
// Where the engine keeps its files: <common application-data
// folder>/Velquist/Quendrel/Svc, the common folder being $QUENDREL_DATA_DIR when
// set (see TUtilities::CommonAppDataDir). The engine reads and writes them; the
// manager looks for the configuration file at start-up.
#include <string>

std::string EngineDataFolder();
// The same under another common folder (a test's or a benchmark's own).
std::string EngineDataFolder(const std::string &commonFolder);
// <data folder>/SvcConfig.xml
std::string DefaultConfigFileName();
std::string DefaultConfigFileName(const std::string &commonFolder);
// <data folder>/Cron/CronIndex.xml
std::string DefaultCronIndexFileName();
