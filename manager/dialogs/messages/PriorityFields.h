#pragma once
// The severity and facility lists of the message editors: the fixed English names
// in code order, so that an item's index is its code.
#include "model/SyslogGlobal.h"

class QComboBox;

void FillSeverityList(QComboBox *list);
void FillFacilityList(QComboBox *list);
// Selects the item of a code (item 0 when the list has no such item).
void SelectCode(QComboBox *list, int code);
