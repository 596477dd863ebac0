// Three small services the whole till shares: the daily count of each function's use, the run
// mode read from config.json, and the training date asked for in training mode.
#pragma once

#include <string>

#include "zavropos/app/common/model/t_pos_func.h"

namespace zavropos::gfunc {

// Counts one use of the function (its row of PosFuncTable) in t_pos_func of sale.db under today's
// wall-clock date and the merchant number: a first use of the day inserts the row with hit_num 1,
// later uses count it up. The look-up and the write are one step under a mutex, so two first uses
// at once make one row. A database failure is logged ("WatchFunc err:%s") and the use not counted.
void WatchFunc(const model::TPosFunc& function);

// The run mode: PosType of config.json, blanks trimmed and upper-cased, when it is one of "D",
// "R", "O", "G"; otherwise (also without the registry) "R".
std::string GetPosType();

// In training mode (till parameter studydisplay "1") with no training date yet, asks the pages
// for it ("studydate") and keeps the answer in StudyProDate; a cancel or failure is logged and
// leaves it empty. Blocks until the cashier answers. Installed as the sale-parameter loader's
// training-date question.
void SetStudyProDate();

}  // namespace zavropos::gfunc
