// The print and font dialogs answered from queues, installed for the life of
// the object: the print dialog picks the PDF printer (AppDirectory/prints/)
// with the number of copies queued, or is cancelled for nullopt or an empty
// queue; the font dialog gives the font queued, or is cancelled. Header only:
// it is used where the print layer is linked.
#pragma once

#include <deque>
#include <optional>

#include "core/state.h"
#include "platform/printer/print_jobs.h"

namespace velmora::vtest {

class ScriptedPrintDialogs : public printer::Dialogs {
public:
    ScriptedPrintDialogs() { printer::installDialogs(this); }
    ~ScriptedPrintDialogs() override { printer::installDialogs(nullptr); }
    ScriptedPrintDialogs(const ScriptedPrintDialogs&) = delete;
    ScriptedPrintDialogs& operator=(const ScriptedPrintDialogs&) = delete;

    std::deque<std::optional<int>> copies;  // nullopt: cancelled
    std::deque<std::optional<printer::PrinterFont>> fonts;
    int printShown = 0, fontShown = 0;
    printer::PrinterFont lastPreset;

    std::optional<printer::PrintChoice> printDialog(int) override {
        ++printShown;
        std::optional<int> n = copies.empty() ? std::nullopt : copies.front();
        if (!copies.empty()) copies.pop_front();
        if (!n) return std::nullopt;
        printer::PrintChoice c;
        c.target = *printer::ChooseTarget("", {}, G().AppDirectory);
        c.copies = *n;
        return c;
    }
    std::optional<printer::PrinterFont> fontDialog(const printer::PrinterFont& preset) override {
        ++fontShown;
        lastPreset = preset;
        if (fonts.empty()) return std::nullopt;
        auto f = fonts.front();
        fonts.pop_front();
        return f;
    }
};

}  // namespace velmora::vtest
