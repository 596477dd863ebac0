// The two small exchanges with the back office that the rest of the till relies on: the
// connection test that decides IsOnline, and the salesperson bound to the logged-in cashier.
#pragma once

namespace zavropos::gfunc {

// Tests the connection and stores the result in IsOnline, which it returns. Cloud platform
// (CurProductType "3"): a JSON post of 1 to CurServiceUrl answered with status 200 within 5 s.
// Back office: the GET of CurServiceUrl + "api/ZavroPos/TestConnection" answering exactly "true"
// (a transport failure is logged). Blocks for the request.
bool TestConnection();

// Sets CashierBindSaleMan from the back office (empty when offline; unchanged, with the failure
// logged, when the request fails or answers another status than 200; DefaultSaleMan for an empty
// answer) and CurSaleMan to it, or to DefaultSaleMan when it is empty. Blocks for the request.
void GetCashierBindSaleMan();

}  // namespace zavropos::gfunc
