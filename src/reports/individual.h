// The individual log report: the test-log records of a period of whole days,
// for one employee or everybody, in log order. INDIV.TXT with the user column
// and aligned status and resistance fields, INDIV.CSV with the fields as
// logged. Both files hold the record lines only.
#pragma once

#include <string>

#include "core/datetime.h"

namespace velmora {

// Builds INDIV.TXT and INDIV.CSV from LOG.TXT without exit pairing: the
// records dated startDate..stopDate (both days included) and, when
// employeeName is not empty, whose "last, first" equals it exactly.
// Tells its failures in message boxes.
void BuildIndividualLogReport(DateValue startDate, DateValue stopDate, const std::string& employeeName);
// The builder of the command, from the report parameters: with exit logging
// on, the exit-paired log report into the individual file pair; otherwise
// the builder above.
void BuildIndividualLogReport();

}  // namespace velmora
