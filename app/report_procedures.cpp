// PrintDAT:KeyCompany. The report engine that prints and previews the pages is not part of
// this build: the procedure says so instead of printing, under its own procedure name.
#include "app/report_procedures.h"

#include "app/dictionary.h"
#include "runtime/window/message_box.h"

namespace mivo::app {

void PrintDAT_KeyCompany() {
  GlobalErrors.SetProcedureName("PrintDAT:KeyCompany");
  MESSAGE("Printing the accounts is not available in this version of Mivo Organizer.|"
          "The list (File > View Data) shows every account.",
          "Print", message_icon::Information);
  GlobalErrors.SetProcedureName();
}

}  // namespace mivo::app
