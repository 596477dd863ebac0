// TSysPosStatus: a till of the branch (t_sys_pos_status in item.db); declared with the other
// operator and till tables.
#pragma once

#include "zavropos/app/common/model/oper_tables.h"
