/*
 * Converts each period name of core::PeriodTable to GBK and stores it at the same index, in the
 * array the workers take.
 */
#include "tests/support/periodNames.h"

#include "core/periodTable.h"
#include "platform/encoding/gbk.h"

namespace testsupport {

workers::PeriodNames gbkPeriodNames() {
    workers::PeriodNames names;
    for (int k = 0; k < core::periodCount; ++k) {
        names[k] = encoding::toGbk(core::PeriodTable[k].name);
    }
    return names;
}

} // namespace testsupport
