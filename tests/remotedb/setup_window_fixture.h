// Shared set-up of the two remote data base setup window tests: a program
// directory whose new VELMORA.INI was saved, the window and any help viewer
// unloaded afterwards; the texts of the questions asked, a box typed into,
// the Help button checked without and with its file, and the commands of the
// subsystem installed behind the administrator password.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "core/credentials.h"
#include "core/menu_commands.h"
#include "core/remotedb_hooks.h"
#include "core/settings.h"
#include "core/state.h"
#include "identification/password.h"
#include "mainwindow/dispform.h"
#include "mainwindow/nameform.h"
#include "platform/qt/qthost.h"
#include "platform/qt/window.h"
#include "remotedb/remotedb_commands.h"
#include "support/qt_app.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

namespace velmora::vtest::remote {

template <class Form>
class SetupWindowTest : public QtTest {
protected:
    TempProgramDir dir;
    ScriptedHost h;
    SetupWindowTest() {
        h.answers.push_back(host::Answer::Yes);  // save a new VELMORA.INI
        LoadSettings();
        h.questions.clear();
        h.answers.clear();
    }
    ~SetupWindowTest() override {
        qtwin::Unload<Form>();
        qtwin::Unload<DispForm>();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    std::vector<std::string> asked() const {
        std::vector<std::string> out;
        for (const auto& q : h.questions) out.push_back(q.text);
        return out;
    }
    static void type(QLineEdit* box, const char* text) { box->setText(QString::fromUtf8(text)); }

    // `act` run with the program's own host in force (real message boxes),
    // Return pressed on every message box that comes up meanwhile: the texts
    // of those boxes.
    std::vector<std::string> returnOnEachMessageBox(const std::function<void()>& act) {
        host::QtHost qt;
        host::install(&qt);
        std::vector<std::string> shown;
        QTimer again;
        again.setInterval(20);
        QObject::connect(&again, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown.push_back(host::fromQ(box->text()));
                QTest::keyClick(box, Qt::Key_Return);
            }
        });
        again.start();
        act();
        again.stop();
        host::install(&h);
        return shown;
    }
    // The window shown, and Return pressed twice in each of `boxes`.
    static void returnInEachBox(Form& w, const std::vector<QLineEdit*>& boxes) {
        qtwin::Show(w);
        for (QLineEdit* box : boxes) {
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Return);
            QTest::keyClick(box, Qt::Key_Return);
        }
    }

    // Help without `file` in the program directory: the exclamation box and
    // no viewer. Then with `file` holding `text`: the viewer titled `title`
    // shows it through the viewer batch file.
    void checkHelp(const std::string& file, const std::string& title, const std::string& text) {
        h.questions.clear();
        Form& w = qtwin::Instance<Form>();
        w.HelpBut->click();
        ASSERT_EQ(h.questions.size(), 1u);
        EXPECT_EQ(h.questions[0].text, " Error opening " + dir.str() + file);
        EXPECT_EQ(h.questions[0].icon, host::Icon::Exclamation);
        EXPECT_FALSE(qtwin::IsLoaded<DispForm>());
        dir.write(file, text + "\r\n");
        std::string seen;
        QTimer::singleShot(0, [&] {
            DispForm& v = qtwin::Instance<DispForm>();
            seen = host::fromQ(v.windowTitle() + "|" + v.TextBox->toPlainText()) + "|" + G().ViewerBatchFile;
            v.CloseBut->click();
        });
        w.HelpBut->click();
        EXPECT_EQ(seen, title + "|" + text + "|Help.bat");
    }
};

// The subsystem's commands installed behind the administrator password
// "boss" (written to the settings file), which has just been given; the
// commands, the password check and the hooks taken away again at the end.
class InstalledRemoteDbCommands {
public:
    InstalledRemoteDbCommands() {
        SharedState& g = G();
        g.AdminPassword = StorePassword("boss");
        WriteSettingsFile();
        g.EnteredPassword = "boss";
        SetMenuPasswordCheck([this] { return guard_.CheckPassWord(); });
        InstallRemoteDbCommands();
    }
    ~InstalledRemoteDbCommands() {
        SetMenuPasswordCheck(nullptr);
        ClearMenuCommands();
        ResetRemoteDbHooks();
        MainWindowHooks().ImportNamesFromRemoteDb = nullptr;
    }
    InstalledRemoteDbCommands(const InstalledRemoteDbCommands&) = delete;
    InstalledRemoteDbCommands& operator=(const InstalledRemoteDbCommands&) = delete;

private:
    AdminPasswordGuard guard_{{[](int) {}, [] {}}};
};

}  // namespace velmora::vtest::remote
