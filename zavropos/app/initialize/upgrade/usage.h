// The daily function-usage report: yesterday's counts of "t_pos_func" sent once to the maker's
// usage service, then every day but today cleared.
#pragma once

namespace zavropos::upgrade {

// Reports yesterday's counts through the open sale.db. The rows are deleted only once the
// service has taken the report (status 200 and a reply that opens, with Code "0" when it gives
// one), so a report that did not arrive is sent again at a later login. One report at a time: a
// call while one runs returns at once.
void SendFunc();

}  // namespace zavropos::upgrade
