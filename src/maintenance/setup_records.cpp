#include "maintenance/setup_records.h"

#include <QAction>

#include "maintenance/modform.h"
#include "mainwindow/nameform.h"

namespace velmora {

void AllUserInformationCommand(NameForm& form) {
    NameForm* f = &form;
    AllUserInformationCommand([f] { return f->CheckPassWord(); }, form.Timer2);
}

void ResetSickTimeCommand(NameForm& form) {
    NameForm* f = &form;
    ResetSickTimeCommand([f] { return f->CheckPassWord(); });
}

void ConnectRecordsMaintenance(NameForm& form) {
    NameForm* f = &form;
    if (QAction* a = form.Item("mnuName"))
        QObject::connect(a, &QAction::triggered, &form, [f] { AllUserInformationCommand(*f); });
    if (QAction* a = form.Item("mnuResetSickTime"))
        QObject::connect(a, &QAction::triggered, &form, [f] { ResetSickTimeCommand(*f); });
}

}  // namespace velmora
