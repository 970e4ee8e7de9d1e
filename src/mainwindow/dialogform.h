// DialogForm: never shown; it hosts the common dialog control that the text
// viewer uses for the print dialog and the settings dialog for the font
// dialog. Callers load it, set CMDialog1, start a dialog, read the results
// and unload it again.
#pragma once

#include <string>

#include "platform/printer/print_jobs.h"
#include "platform/qt/window.h"

namespace velmora {

// The common dialog control: the print dialog (printer and copies) and the
// font dialog (name and size).
struct CommonDialog {
    bool CancelError = false;  // a cancelled dialog ends as an error
    int Copies = 1;
    std::string FontName;
    float FontSize = 0;
    int Flags = 0;
    printer::PrinterTarget Printer;  // the printer picked in the print dialog
    std::string PdfFile;             // for the PDF printer: the file picked, if any

    // Each returns false when the dialog was cancelled or could not be shown.
    bool ShowPrinter();
    bool ShowFont();
};

class DialogForm : public qtwin::Form<DialogForm> {
public:
    DialogForm();
    void Form_Load();

    CommonDialog CMDialog1;
};

}  // namespace velmora
