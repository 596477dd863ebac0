#include "zavropos/app/sale/sale_test_support.h"
