// TPosFunc: one function-usage count of a day (t_pos_func in sale.db), declared with the other
// tables of sale.db.
#pragma once

#include "zavropos/app/common/model/sale_tables.h"  // IWYU pragma: export
