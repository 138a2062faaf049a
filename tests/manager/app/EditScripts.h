/*
 * Builds callables that fill a dialog's widgets, looked up by type and object name, and finish by
 * clicking OK. Each builder returns a lambda that copies its arguments, so the script can run
 * later, when the dialog is open, without depending on the caller's variables. Ok comes last in
 * each script because its click submits what the earlier steps have set.
 */
#pragma once
// Modal scripts for the editing commands' dialogs: each fills a dialog the way
// an operator would and clicks OK.
#include "manager/dialogs/BaseModalForm.h"

#include "foundation/Utilities.h"

#include "GuiTest.h"
#include "manager/services/QtText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTime>
#include <QTimeEdit>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace editscripts {

using TScript = std::function<void(QDialog &)>;

using guitest::Child;

// The cast is unchecked, so the dialog must really be a TfmBaseModalForm; any other type is
// undefined behaviour.
inline void Ok(QDialog &dialog) { static_cast<TfmBaseModalForm &>(dialog).btnOK()->click(); }

// Set Hosts' address page.
inline TScript Addresses(const std::string &start, const std::string &end, bool random) {
  return [=](QDialog &dialog) {
    uint32_t first = 0, last = 0;
    // The parse results are not checked here, so callers must pass valid dotted quads.
    TUtilities::TryDottedQuadToUInt32(start, first);
    TUtilities::TryDottedQuadToUInt32(end, last);
    Child<QTabWidget>(dialog, "pcHost")->setCurrentIndex(0);
    const std::string letters = "ABCD";
    for (int i = 0; i < 4; ++i) {
      const int shift = 24 - 8 * i;
      Child<QSpinBox>(dialog, "neStart" + letters.substr(i, 1))->setValue((first >> shift) & 255);
      Child<QSpinBox>(dialog, "neEnd" + letters.substr(i, 1))->setValue((last >> shift) & 255);
    }
    Child<QRadioButton>(dialog, random ? "rbRandom" : "rbSequential")->setChecked(true);
    Ok(dialog);
  };
}

// Set Timestamp from a local date and time by whole seconds, continuous or up
// to an end time on the same day with Stop.
inline TScript Stamps(QDate date, QTime start, int increment, std::optional<QTime> end, bool utc) {
  return [=](QDialog &dialog) {
    Child<QCheckBox>(dialog, "ckbUseNow")->setChecked(false);
    Child<QSpinBox>(dialog, "neYear")->setValue(date.year());
    // The combo index is zero-based while QDate months start at 1, so March (3) selects index 2.
    Child<QComboBox>(dialog, "cbMonth")->setCurrentIndex(date.month() - 1);
    Child<QSpinBox>(dialog, "neDay")->setValue(date.day());
    Child<QTimeEdit>(dialog, "teTime")->setTime(start);
    Child<QSpinBox>(dialog, "neSecondsIncrement")->setValue(increment);
    Child<QCheckBox>(dialog, "ckbRandomize")->setChecked(false);
    Child<QCheckBox>(dialog, "ckbUTC")->setChecked(utc);
    // The end reuses the start date, so a range that crosses midnight cannot be expressed with
    // this script.
    if (end) {
      Child<QRadioButton>(dialog, "rbFinishAt")->setChecked(true);
      Child<QSpinBox>(dialog, "neYearEnd")->setValue(date.year());
      Child<QComboBox>(dialog, "cbMonthEnd")->setCurrentIndex(date.month() - 1);
      Child<QSpinBox>(dialog, "neDayEnd")->setValue(date.day());
      Child<QTimeEdit>(dialog, "teTimeEnd")->setTime(*end);
      Child<QRadioButton>(dialog, "rbStop")->setChecked(true);
    } else {
      Child<QRadioButton>(dialog, "rbContinuous")->setChecked(true);
    }
    Ok(dialog);
  };
}

// A message editor's required fields.
inline TScript Editor(const std::string &host, const std::string &text) {
  return [=](QDialog &dialog) {
    // Severity and facility are picked by position, so reordering either list changes what the
    // message carries.
    Child<QComboBox>(dialog, "cbSeverity")->setCurrentIndex(3);
    Child<QComboBox>(dialog, "cbFacility")->setCurrentIndex(4);
    Child<QLineEdit>(dialog, "ebProcess")->setText("proc");
    Child<QLineEdit>(dialog, "ebHost")->setText(Q(host));
    Child<QLineEdit>(dialog, "ebText")->setText(Q(text));
    Ok(dialog);
  };
}

// Set Process.
inline TScript Process(const std::string &name, int id) {
  return [=](QDialog &dialog) {
    Child<QLineEdit>(dialog, "ebProcessName")->setText(Q(name));
    Child<QSpinBox>(dialog, "neProcessID")->setValue(id);
    Ok(dialog);
  };
}

} // namespace editscripts
