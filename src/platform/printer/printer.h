// Where the program prints: the system's default printer, or, on a system
// without any printer, a PDF printer that writes into AppDirectory/prints/.
#pragma once

#include <optional>
#include <string>
#include <vector>

class QPrinter;

namespace velmora::printer {

struct PrinterTarget {
    enum class Kind { System, Pdf };
    Kind kind = Kind::System;
    std::string name;          // the system printer's name; "PDF" for the PDF printer
    std::string pdfDirectory;  // AppDirectory + "prints/" for the PDF printer, ending in "/"
};

// The choice from what the print system reports: its default printer when it
// names one; the PDF printer when it has no printer at all (its directory is
// created); nothing, with a reason, when printers exist but none is the
// default, or the PDF directory cannot be made.
std::optional<PrinterTarget> ChooseTarget(const std::string& defaultName, const std::vector<std::string>& available,
                                          const std::string& appDirectory, std::string* error = nullptr);

// The same choice asked of the running print system.
std::optional<PrinterTarget> DefaultTarget(const std::string& appDirectory, std::string* error = nullptr);

// A fresh file name in the PDF directory for a job: the job name with unsafe
// characters replaced, a time stamp and a counter that keeps it unique.
std::string NewPdfPath(const std::string& pdfDirectory, const std::string& jobName);

// Points `printer` at the target; for the PDF printer the output file is a
// fresh file in its directory. False, with a reason, when the printer is not
// usable.
bool SetUpPrinter(QPrinter& printer, const PrinterTarget& target, const std::string& jobName,
                  std::string* error = nullptr);

// One attempt of the start-up printer check: the default printer's name (its
// identification text), its current font name and size, without starting a
// print job. Passed only when all three were answered.
struct ProbeResult {
    bool passed = false;
    std::string identification;
    std::string fontName;
    double fontSize = 0;
    std::string error;
};
ProbeResult ProbeDefaultPrinter(const std::string& appDirectory);

}  // namespace velmora::printer
