// Shared set-up of the identification tests on the real main window: a
// temporary program directory, the scripted host, the test starts noted, a
// fresh settings file and NAMES.TXT, and the window closed cleanly after.
#pragma once

#include <QCoreApplication>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/names.h"
#include "core/settings.h"
#include "core/state.h"
#include "identification/identify.h"
#include "mainwindow/errmsgfrm.h"
#include "mainwindow/nameform.h"
#include "mainwindow/titles.h"
#include "platform/qt/qthost.h"
#include "platform/qt/window.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

namespace velmora::vtest::identification {

// Answers every message window that comes up with OK, noting what it
// showed: its caption, text, count of ticks and whether OK was on.
class MessageWindowWatch {
public:
    struct Shown {
        std::string caption, text;
        int ticks = -1;
        bool okOn = false;
    };
    std::vector<Shown> shown;

    MessageWindowWatch() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (!qtwin::IsLoaded<ErrMsgFrm>() || !MessageWindow().isVisible()) return;
            ErrMsgFrm& m = MessageWindow();
            shown.push_back({host::fromQ(m.windowTitle()), host::fromQ(m.LabelText->text()),
                             G().MessageTicks > 0 ? G().MessageTicks : m.TicksLeft,
                             !m.OKBut->isHidden() && m.OKBut->isEnabled()});
            m.OKBut_Click();
        });
        timer_.start();
    }
    void stop() { timer_.stop(); }

private:
    QTimer timer_;
};

class MainWindowTest : public QtTest {
protected:
    TempProgramDir dir;
    ScriptedHost h;
    std::vector<int32_t> started;

    MainWindowTest() {
        NameForm::ResetProgramEnded();
        SetTestStarter([this] { started.push_back(G().CurrentEmployeeIndex); });
    }

    // Unloads the main window, lets its events run out and deletes it (an
    // unloaded window is deleted only once control is back in the
    // application loop, which these tests never enter).
    static void closeMainWindow() {
        if (qtwin::IsLoaded<NameForm>()) qtwin::Unload<NameForm>();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        NameForm::ResetProgramEnded();
    }

    // A new settings file as the program writes it when it finds none, with
    // no meter port and `change` made, then the shared state reset.
    void writeSettings(const std::function<void(SharedState&)>& change) {
        h.answers.push_back(host::Answer::Yes);  // save the new settings file
        LoadSettings();
        G().ComboComport = 0;
        change(G());
        WriteSettingsFile();
        ResetSharedState();
        h.questions.clear();
    }
    void writeNames(const std::vector<std::string>& lines) {
        std::string text = std::string(NamesHeaderLine1) + "\r\n" + NamesHeaderLine2 + "\r\n";
        for (const auto& l : lines) text += l + "\r\n";
        dir.write("NAMES.TXT", text);
    }
    // The main window after its start-up, with the messages and questions of
    // the start-up forgotten.
    NameForm& start() {
        qtwin::Instance<TitleTarnic>().Timer1->setInterval(1);
        NameForm& w = qtwin::Instance<NameForm>();
        h.messages.clear();
        h.questions.clear();
        return w;
    }
};

}  // namespace velmora::vtest::identification
