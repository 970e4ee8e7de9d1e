#include "maintenance/setup_merges.h"

#include <QAction>
#include <QApplication>

#include "core/names.h"
#include "mainwindow/nameform.h"
#include "maintenance/merge_forms.h"
#include "platform/host.h"

namespace velmora {

void GetNamesCommand(const std::function<bool()>& checkPassWord) {
    if (!checkPassWord()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ShowNamesMerge();
    QApplication::restoreOverrideCursor();
    ReadNamesFile();
}

void RunLogSortCommand(const std::function<bool()>& checkPassWord) {
    if (!checkPassWord()) return;
    if (host::Ask(RunLogSortQuestion, "Velmora", host::Buttons::YesNo) != host::Answer::Yes) return;
    RunLogSort();
}

void ConnectSetupMerges(NameForm& form) {
    NameForm* f = &form;
    auto check = [f] { return f->CheckPassWord(); };
    if (QAction* a = form.Item("mnuGetNames"))
        QObject::connect(a, &QAction::triggered, &form, [check] { GetNamesCommand(check); });
    if (QAction* a = form.Item("mnuRunLogSort"))
        QObject::connect(a, &QAction::triggered, &form, [] { RunLogSortCommand([] { return true; }); });
    if (QAction* a = form.Item("mnuRunLogSort2"))
        QObject::connect(a, &QAction::triggered, &form, [check] { RunLogSortCommand(check); });
}

}  // namespace velmora
