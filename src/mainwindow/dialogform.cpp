#include "mainwindow/dialogform.h"

namespace velmora {

bool CommonDialog::ShowPrinter() {
    auto choice = printer::dialogs().printDialog(Copies);
    if (!choice) return false;
    printer::SetCurrentPrinter(*choice);  // the printer of all later printing
    Printer = choice->target;
    PdfFile = choice->pdfFile;
    Copies = choice->copies;
    return true;
}

bool CommonDialog::ShowFont() {
    auto chosen = printer::dialogs().fontDialog(printer::PrinterFont{FontName, FontSize});
    if (!chosen) return false;
    FontName = chosen->name;
    FontSize = chosen->size;
    return true;
}

DialogForm::DialogForm() { setWindowTitle(QStringLiteral("DialogForm")); }

void DialogForm::Form_Load() { CMDialog1.CancelError = true; }

}  // namespace velmora
