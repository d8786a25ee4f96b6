// The report procedures: PrintDAT:KeyCompany prints every account in company order.
#pragma once

namespace mivo::app {

// Started by the frame's File > Print on a thread of its own.
void PrintDAT_KeyCompany();

}  // namespace mivo::app
