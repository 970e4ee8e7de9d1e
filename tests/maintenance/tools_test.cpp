// The Tools menu's names and log upkeep from the real main window: the
// backup rotations, the sort, the copy to the stations, the resets of the
// log and of the operation messages file, each behind the administrator
// password, with their questions, input boxes and messages.
#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <filesystem>

#include "core/credentials.h"
#include "core/employee.h"
#include "core/logrecord.h"
#include "core/messages.h"
#include "core/names.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "mainwindow/nameform.h"
#include "mainwindow/titles.h"
#include "maintenance/log_reset.h"
#include "maintenance/setup_tools.h"
#include "maintenance_fixture.h"

using namespace velmora;
using namespace velmora::vtest::maintenance;
using host::Answer;
namespace fs = std::filesystem;

namespace {

EmployeeRecord staff(const std::string& last, const std::string& first, const std::string& id) {
    EmployeeRecord r;
    r.LastName = last;
    r.FirstName = first;
    r.FullName = last + ", " + first;
    r.EmployeeId = id;
    r.Badge = id.substr(id.find('-') + 1);
    ApplyStrapDefaults(r);
    r.Status = "A";
    r.StatusStart = r.StatusStop = MakeDate(2026, 12, 1);
    r.Attendance = std::string(AttendanceLength, 'A');
    r.CertType = "1";
    r.CertExpiration = MakeDate(2027, 6, 30);
    r.Password = StorePassword(HashTypedPassword(last + "pw"));
    return r;
}

class ToolsMenu : public MainWindowTest {
protected:
    WorkingDirectory cwd{dir.path()};

    // The program started on a fresh settings file (administrator password
    // "boss") with three employees written as the program writes them.
    NameForm& start() {
        saveFreshSettings(h);
        writeTable(dir, {staff("Zeller", "Zoe", "G1-300"), staff("Adams", "Amy", "G1-100"),
                         staff("Brook", "Bob", "G1-200")});
        ResetSharedState();
        qtwin::Instance<TitleTarnic>().Timer1->setInterval(1);
        NameForm& w = qtwin::Instance<NameForm>();
        h.questions.clear();
        h.prompts.clear();
        h.inputBoxes.clear();
        return w;
    }
    // Runs a Tools item as a click does, the password accepted once.
    void run(NameForm& w, const char* item) {
        QAction* a = w.Item(item);
        ASSERT_NE(a, nullptr) << item;
        ASSERT_TRUE(a->isEnabled()) << item;
        a->trigger();
    }
    std::vector<std::string> questionTexts() const {
        std::vector<std::string> out;
        for (const auto& q : h.questions) out.push_back(q.text);
        return out;
    }
};

}  // namespace

TEST_F(ToolsMenu, ARefusedPasswordRunsNoCommand) {
    NameForm& w = start();
    const std::string names = dir.read("NAMES.TXT");
    dir.write("LOG.TXT", "a record\r\n");
    dir.write("OPERATION.TXT", "a message\r\n");
    dir.write("NetList.txt", dir.file("stA").string() + "\r\n");
    fs::create_directory(dir.file("stA"));
    dir.write("stA/other.txt", "x");
    for (const char* item :
         {"mnuBackupNames", "mnuSortNamesFile", "mnuSendNames", "mnuResetLog", "mnuResetErrorFile", "mnuFixLog"}) {
        SCOPED_TRACE(item);
        h.inputs = {std::string("wrong")};
        h.answers = {Answer::Yes, Answer::Yes};
        h.questions.clear();
        h.prompts.clear();
        run(w, item);
        for (const auto& p : h.prompts) {  // the password prompt only
            EXPECT_NE(p, ResetLogBackupPrompt);
            EXPECT_NE(p, ResetOperationBackupPrompt);
        }
        for (const auto& q : questionTexts())
            for (const char* asked : {SendNamesQuestion, RepairLogQuestion, ResetLogQuestion, ResetOperationQuestion,
                                      "Are you sure you want to put the users names"})
                EXPECT_EQ(q.rfind(asked, 0), std::string::npos) << q;
    }
    EXPECT_EQ(dir.read("NAMES.TXT"), names);
    EXPECT_EQ(dir.read("LOG.TXT"), "a record\r\n");
    EXPECT_EQ(dir.read("OPERATION.TXT"), "a message\r\n");
    EXPECT_FALSE(fs::exists(dir.file("NameBakRot1.txt")));
    EXPECT_FALSE(fs::exists(dir.file("stA/Names.txt")));
    EXPECT_FALSE(fs::exists(dir.file("LOG2.TXT")));
}

TEST_F(ToolsMenu, BackupSortAndSend) {
    NameForm& w = start();
    EXPECT_EQ(w.Item("mnuBackupNames")->text(), QStringLiteral("Backup Names file through 7 rotations"));
    for (int k = 1; k <= 7; ++k) dir.write("NameBakRot" + std::to_string(k) + ".txt", "rotation " + std::to_string(k));
    const std::string names = dir.read("NAMES.TXT");

    // Backup: every copy moves one place on, the seventh drops out.
    h.inputs = {std::string("boss")};
    run(w, "mnuBackupNames");
    EXPECT_EQ(dir.read("NameBakRot1.txt"), names);
    for (int k = 2; k <= 7; ++k)
        EXPECT_EQ(dir.read("NameBakRot" + std::to_string(k) + ".txt"), "rotation " + std::to_string(k - 1));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(h.questions.empty());

    // Sort: its own question, then the sorted file, read back.
    h.answers = {Answer::No};
    run(w, "mnuSortNamesFile");
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text.rfind("Are you sure you want to put the users names in alphabetical order?", 0), 0u);
    EXPECT_EQ(dir.read("NAMES.TXT"), names);
    h.answers = {Answer::Yes};
    run(w, "mnuSortNamesFile");
    ASSERT_EQ(G().EmployeeCount, 3);
    EXPECT_EQ(G().Employees[0].LastName, "Adams");
    EXPECT_EQ(G().Employees[1].LastName, "Brook");
    EXPECT_EQ(G().Employees[2].LastName, "Zeller");
    EXPECT_TRUE(PasswordMatches("Adamspw", G().Employees[0].Password));

    // Send: the question, then NAMES.TXT into every station of NetList.txt.
    for (const char* st : {"stA", "stB"}) {
        fs::create_directory(dir.file(st));
        dir.write(std::string(st) + "/other.txt", "x");
    }
    dir.write("NetList.txt", dir.file("stA").string() + "\r\n\r\n" + dir.file("stB").string() + "\r\n");
    h.questions.clear();
    h.answers = {Answer::No};
    run(w, "mnuSendNames");
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_EQ(h.questions[0].text, SendNamesQuestion);
    EXPECT_EQ(h.questions[0].buttons, host::Buttons::YesNo);
    EXPECT_FALSE(fs::exists(dir.file("stA/Names.txt")));
    h.answers = {Answer::Yes};
    run(w, "mnuSendNames");
    EXPECT_EQ(dir.read("stA/Names.txt"), dir.read("NAMES.TXT"));
    EXPECT_EQ(dir.read("stB/Names.txt"), dir.read("NAMES.TXT"));
}

TEST_F(ToolsMenu, ResetLogFileCopiesAndDeletesOnlyAfterEveryQuestion) {
    NameForm& w = start();
    const fs::path log = LogFileInUse();
    ASSERT_TRUE(RewriteFileAtomic(log, "one\r\ntwo\r\n"));

    // The offered name, answered No: nothing is copied, the log stays.
    h.inputs = {std::string("boss"), std::string(ResetLogBackupDefault)};
    h.answers = {Answer::No};
    run(w, "mnuResetLog");
    ASSERT_EQ(h.inputBoxes.size(), 2u);
    EXPECT_EQ(h.prompts[1], ResetLogBackupPrompt);
    EXPECT_EQ(h.inputBoxes[1].title, ResetLogBackupTitle);
    EXPECT_EQ(h.inputBoxes[1].initial, "LOG2.TXT");
    EXPECT_EQ(questionTexts(), (std::vector<std::string>{ResetLogQuestion}));
    EXPECT_FALSE(fs::exists(dir.file("LOG2.TXT")));
    EXPECT_EQ(dir.read(log.filename().string()), "one\r\ntwo\r\n");

    // Yes: copied to the name as typed (letter case kept, below the program
    // directory), then deleted; a record appended while the question was
    // open is in the backup as well.
    fs::create_directory(dir.file("backups"));
    h.questions.clear();
    h.inputs = {std::string("backups/Log2.txt")};
    h.answers = {Answer::Yes};
    h.onAsk = [&](const std::string&) { ASSERT_TRUE(AppendRecord(log, "three\r\n")); };
    run(w, "mnuResetLog");
    h.onAsk = nullptr;
    EXPECT_FALSE(fs::exists(log));
    EXPECT_EQ(dir.read("backups/Log2.txt"), "one\r\ntwo\r\nthree\r\n");
    // The next test record makes a new log.
    AppendLogLine("four");
    EXPECT_EQ(dir.read(log.filename().string()), "four\r\n");

    // An existing backup is replaced only after a question that names it.
    for (Answer answer : {Answer::No, Answer::Yes}) {
        h.questions.clear();
        h.inputs = {dir.file("backups/log2.TXT").string()};
        h.answers = {answer, Answer::Yes};
        run(w, "mnuResetLog");
        ASSERT_GE(h.questions.size(), 1u);
        EXPECT_EQ(h.questions[0].text, "The file " + dir.file("backups/Log2.txt").string() +
                                           " already exists.  Do you want to replace it with the backup?");
        if (answer == Answer::No) {
            EXPECT_EQ(h.questions.size(), 1u);
            EXPECT_EQ(dir.read("backups/Log2.txt"), "one\r\ntwo\r\nthree\r\n");
            EXPECT_EQ(dir.read(log.filename().string()), "four\r\n");
        } else {
            EXPECT_EQ(dir.read("backups/Log2.txt"), "four\r\n");
            EXPECT_FALSE(fs::exists(log));
        }
    }
    AppendLogLine("five");

    // Cancelled: "Please choose another name.", nothing done.
    h.questions.clear();
    h.inputs = {std::nullopt};
    run(w, "mnuResetLog");
    EXPECT_EQ(questionTexts(), (std::vector<std::string>{"Please choose another name."}));
    EXPECT_EQ(h.questions[0].buttons, host::Buttons::Ok);

    // The program's own files, however they are named, are refused before
    // anything is asked or copied.
    fs::create_directory(dir.file("elsewhere"));
    fs::create_symlink(dir.file("NAMES.TXT"), dir.file("elsewhere/names-link.txt"));
    fs::create_directory_symlink(dir.path(), dir.file("elsewhere/program"));
    const std::string names = dir.read("NAMES.TXT"), settings = dir.read("VELMORA.INI");
    for (const std::string& answer :
         {std::string("names.txt"), std::string("VELMORA.INI"), std::string("Velmora.ini"),
          dir.file("elsewhere/names-link.txt").string(), dir.file("elsewhere/program/velmora.ini").string(),
          log.filename().string(), std::string("NameModRot2.txt"), std::string("operation.txt")}) {
        SCOPED_TRACE(answer);
        h.questions.clear();
        h.inputs = {answer};
        h.answers = {Answer::Yes, Answer::Yes};
        run(w, "mnuResetLog");
        ASSERT_EQ(h.questions.size(), 1u);
        EXPECT_NE(h.questions[0].text.find(", which is one of the program's own files.  Please choose another name."),
                  std::string::npos)
            << h.questions[0].text;
        EXPECT_EQ(dir.read("NAMES.TXT"), names);
        EXPECT_EQ(dir.read("VELMORA.INI"), settings);
        EXPECT_EQ(dir.read(log.filename().string()), "five\r\n");
    }

    // A copy that fails (no such directory): told why, after the questions;
    // the log stays.
    h.questions.clear();
    h.inputs = {std::string("NODIR/X.TXT")};
    h.answers = {Answer::Yes};
    run(w, "mnuResetLog");
    ASSERT_EQ(h.questions.size(), 2u);
    EXPECT_EQ(h.questions[1].text.rfind(" The log file was not copied due to an error, so the file will not be reset. " +
                                            dir.file("NODIR/X.TXT").string() + ": ",
                                        0),
              0u)
        << h.questions[1].text;
    EXPECT_EQ(dir.read(log.filename().string()), "five\r\n");
}

TEST_F(ToolsMenu, ResetOperationMessagesFile) {
    NameForm& w = start();
    const std::string pathText = OperationFilePathText();
    const fs::path path = ResolveNoCase(pathText);
    std::error_code ec;
    fs::remove(path, ec);

    // Missing: said so, nothing else.
    h.inputs = {std::string("boss")};
    run(w, "mnuResetErrorFile");
    EXPECT_EQ(questionTexts(), (std::vector<std::string>{" The file " + pathText + " was not found."}));

    // No to the question: it stays.
    ASSERT_TRUE(RewriteFileAtomic(path, "\r\n12/26/2026 10:00:00, a message"));
    h.questions.clear();
    h.answers = {Answer::No};
    run(w, "mnuResetErrorFile");
    EXPECT_EQ(questionTexts(), (std::vector<std::string>{ResetOperationQuestion}));
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(h.prompts.size(), 1u);  // only the password's

    // The offered name: copied (its letter case kept), then deleted.
    h.answers = {Answer::Yes};
    h.inputs = {std::string(ResetOperationBackupDefault)};
    run(w, "mnuResetErrorFile");
    ASSERT_EQ(h.inputBoxes.size(), 2u);
    EXPECT_EQ(h.prompts[1], ResetOperationBackupPrompt);
    EXPECT_EQ(h.inputBoxes[1].title, ResetOperationBackupTitle);
    EXPECT_EQ(h.inputBoxes[1].initial, "Operations2.TXT");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(dir.read("Operations2.TXT"), "\r\n12/26/2026 10:00:00, a message");

    // A program file as the backup: refused, the file stays.
    const std::string names = dir.read("NAMES.TXT");
    ASSERT_TRUE(RewriteFileAtomic(path, "\r\n12/26/2026 10:30:00, kept"));
    h.questions.clear();
    h.answers = {Answer::Yes, Answer::Yes};
    h.inputs = {std::string("Names.Txt")};
    run(w, "mnuResetErrorFile");
    ASSERT_EQ(h.questions.size(), 2u);
    EXPECT_NE(h.questions[1].text.find("one of the program's own files"), std::string::npos) << h.questions[1].text;
    EXPECT_EQ(dir.read("NAMES.TXT"), names);
    EXPECT_TRUE(fs::exists(path));

    // Cancelled at the input box: deleted without a backup.
    ASSERT_TRUE(RewriteFileAtomic(path, "\r\n12/26/2026 11:00:00, another"));
    fs::remove(dir.file("Operations2.TXT"));
    h.answers = {Answer::Yes};
    h.inputs = {std::nullopt};
    run(w, "mnuResetErrorFile");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(dir.file("Operations2.TXT")));
}
