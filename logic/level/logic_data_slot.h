// LogicDataSlot lives with the home record's wire pieces; this header keeps the old path.
#pragma once

#include "logic/home/logic_data_slot.h"
