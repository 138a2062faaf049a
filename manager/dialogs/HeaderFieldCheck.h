#pragma once
// The dialogs' side of the header rule (model/MessageHeaderRules.h): the message
// editors and the bulk commands that write a host, process, app name, proc id or
// message id refuse what the model refuses, with one error box each.
#include "model/SysLogMessage.h"

#include <QString>

#include <string>

class TfmBaseModalForm;

// String-table rows of the refusals.
enum class THeaderFieldRow {
  NotOneWord = 450,
  NotPrintableAscii = 460,
};

// False, after an error box in ADialog's language naming the field AField (a
// caption; its '&' is dropped), when AText cannot go on the wire as one header
// field of a message of AKind. A text bound for messages of both kinds is
// checked as IETF, whose rule takes in the BSD one.
bool CheckHeaderField(TfmBaseModalForm &ADialog, const std::string &AText, QString AField,
                      TSysLogMessageKind AKind);
