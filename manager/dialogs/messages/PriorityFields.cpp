/*
 * Loads the fixed name arrays into combo boxes in array order and selects an item by code; Fill
 * clears the list first, so a second call adds no duplicates.
 */
#include "manager/dialogs/messages/PriorityFields.h"

#include <QComboBox>

namespace {

template <size_t N> void Fill(QComboBox *list, const std::array<std::string_view, N> &names) {
  list->clear();
  for (std::string_view name : names)
    list->addItem(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
}

} // namespace

void FillSeverityList(QComboBox *list) { Fill(list, SyslogSeverityNames); }

void FillFacilityList(QComboBox *list) { Fill(list, SyslogFacilityNames); }

void SelectCode(QComboBox *list, int code) {
  list->setCurrentIndex(code >= 0 && code < list->count() ? code : 0);
}
