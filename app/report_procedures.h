// The report procedures: PrintDAT:KeyCompany prints every account in company order.
#pragma once

#include <string>

namespace mivo::app {

// Started by the frame's File > Print on a thread of its own: the progress window, then the
// preview, then the printer (or a PDF file) as the person chooses.
void PrintDAT_KeyCompany();

// The same report straight into a PDF file, without the preview (mivo --print-pdf FILE), on
// the calling thread. Returns 0 when the file was written, 1 when it was not (nothing to
// print, or the file could not be written; the reason was told through the error manager or
// a message).
int PrintDAT_KeyCompanyToPdf(const std::string& pdfFile);

}  // namespace mivo::app
