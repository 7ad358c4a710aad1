// The period names the workers take, for the tests that drive them.
#pragma once

#include "workers/tickers.h"

namespace testsupport {

// The GBK period names in table order.
workers::PeriodNames gbkPeriodNames();

} // namespace testsupport
