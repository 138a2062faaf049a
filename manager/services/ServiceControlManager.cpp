/*
 * Answers whether a systemd unit is installed, started or stopped by running systemctl and reading
 * two properties from its output. Each question goes through Ask, which adds the ".service"
 * suffix, has the query object fetch a new answer and turns failures into a log line and false.
 * The query object is replaceable: a probe takes the one it is given or the process-wide default,
 * which a mutex guards.
 */
#include "manager/services/ServiceControlManager.h"

#include "foundation/Format.h"
#include "foundation/Log.h"
#include "manager/services/QtText.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

// Function-local statics are built on first use, so the default query also works when asked for
// during the start-up of other static objects.
std::mutex &DefaultLock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<IServiceStateQuery> &DefaultValue() {
  static std::shared_ptr<IServiceStateQuery> query = std::make_shared<TSystemctlQuery>();
  return query;
}

std::string FirstLine(const QByteArray &bytes) {
  std::string text = S(QString::fromUtf8(bytes).trimmed());
  size_t eol = text.find('\n');
  return eol == std::string::npos ? text : text.substr(0, eol);
}

// Unit names are ours, but nothing outside the name's alphabet goes to systemctl.
bool ValidUnitName(const std::string &name) {
  if (name.empty() || name.front() == '-')
    return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '@' || c == '.' || c == '_' || c == '-' ||
          c == ':' || c == '\\'))
      return false;
  return true;
}

} // namespace

TSystemctlQuery::TSystemctlQuery(std::string program) : FProgram(std::move(program)) {}

// Blocks the calling thread until systemctl ends: up to 5 s for the start, 10 s for the run and 1
// s more after a kill. Answered turns true only at the very end, so each early return is a failure
// with a code and a text.
IServiceStateQuery::TAnswer TSystemctlQuery::Query(const std::string &unitName) {
  TAnswer answer;
  if (!ValidUnitName(unitName)) {
    answer.ErrorCode = EINVAL;
    answer.ErrorText = std::strerror(EINVAL);
    return answer;
  }
  QProcess process;
  process.setProgram(Q(FProgram));
  process.setArguments({QStringLiteral("show"), QStringLiteral("--property=LoadState"),
                        QStringLiteral("--property=ActiveState"), QStringLiteral("--"), Q(unitName)});
  // Error output stays apart from the properties, so a warning cannot mix with the lines parsed
  // below, and a failure's text can be read by itself.
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.start(QIODevice::ReadOnly);
  if (!process.waitForStarted(5000)) {
    answer.ErrorCode = ENOENT;
    answer.ErrorText = Format("%s: %s", FProgram, std::string(std::strerror(ENOENT)));
    return answer;
  }
  if (!process.waitForFinished(10000)) {
    process.kill();
    // Reaps the killed child before the QProcess object goes out of scope.
    process.waitForFinished(1000);
    answer.ErrorCode = ETIMEDOUT;
    answer.ErrorText = Format("%s: %s", FProgram, std::string(std::strerror(ETIMEDOUT)));
    return answer;
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    // A process that crashed has no usable exit code, so it is reported as -1.
    answer.ErrorCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    answer.ErrorText = FirstLine(process.readAllStandardError());
    if (answer.ErrorText.empty())
      answer.ErrorText = Format("%s exited with status %d", FProgram, answer.ErrorCode);
    return answer;
  }
  const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n');
  // Lines are matched by their key, so the order of the properties does not matter; mid(10) and
  // mid(12) skip "LoadState=" and "ActiveState=".
  for (const QString &line : lines) {
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(QLatin1String("LoadState=")))
      answer.LoadState = S(trimmed.mid(10));
    else if (trimmed.startsWith(QLatin1String("ActiveState=")))
      answer.ActiveState = S(trimmed.mid(12));
  }
  // A successful exit without a load state is still a failure, as Ask decides on that field
  // whether the unit exists.
  if (answer.LoadState.empty()) {
    answer.ErrorCode = EPROTO;
    answer.ErrorText = Format("%s did not report the unit's state", FProgram);
    return answer;
  }
  answer.Answered = true;
  return answer;
}

TServiceControlManager::TServiceControlManager(std::string serviceName,
                                               std::shared_ptr<IServiceStateQuery> query)
    : FServiceName(std::move(serviceName)), FQuery(query ? std::move(query) : DefaultQuery()) {}

// Returns a shared copy, so a probe keeps its query even when SetDefaultQuery installs another
// afterwards.
std::shared_ptr<IServiceStateQuery> TServiceControlManager::DefaultQuery() {
  std::lock_guard<std::mutex> guard(DefaultLock());
  return DefaultValue();
}

// A null query brings the systemctl one back, so the default is never null.
void TServiceControlManager::SetDefaultQuery(std::shared_ptr<IServiceStateQuery> query) {
  std::lock_guard<std::mutex> guard(DefaultLock());
  DefaultValue() = query ? std::move(query) : std::make_shared<TSystemctlQuery>();
}

// Fills answer in either case, but its states count only when the result is true. A unit with any
// load state other than "not-found", "masked" for one, passes as known.
bool TServiceControlManager::Ask(IServiceStateQuery::TAnswer &answer, bool logMissing) const {
  const std::string unit = FServiceName + ".service";
  answer = FQuery->Query(unit);
  if (!answer.Answered) {
    // The service manager itself could not be asked (no systemd, no systemctl).
    LogError("OpenSCManager failed. Error Code %d. %s", answer.ErrorCode, answer.ErrorText);
    return false;
  }
  if (answer.LoadState == "not-found") {
    if (logMissing)
      LogError("OpenService failed. Error Code %d. %s", ENOENT, std::string(std::strerror(ENOENT)));
    return false;
  }
  return true;
}

bool TServiceControlManager::Installed() const {
  IServiceStateQuery::TAnswer answer;
  // "Not installed" is an answer, not a failure.
  return Ask(answer, false);
}

// False also when the query failed or the unit is missing, so it does not imply Stopped(). While
// the unit is "deactivating" both are false.
bool TServiceControlManager::Started() const {
  IServiceStateQuery::TAnswer answer;
  if (!Ask(answer, true))
    return false;
  const std::string &state = answer.ActiveState;
  return !(state == "inactive" || state == "failed" || state == "deactivating");
}

bool TServiceControlManager::Stopped() const {
  IServiceStateQuery::TAnswer answer;
  if (!Ask(answer, true))
    return false;
  return answer.ActiveState == "inactive" || answer.ActiveState == "failed";
}
