// The scrub against a real employee table (SQLite through ODBC and
// PostgreSQL): the employees found refreshed, the others removed by who
// they are when at least half were found, the three forms of the report
// files, and a names file changed under the scrub.
#include <gtest/gtest.h>

#include <QTimer>

#include <cstring>
#include <fstream>

#include "core/menu_commands.h"
#include "platform/textfile.h"
#include "mainwindow/dispform.h"
#include "platform/qt/qthost.h"
#include "platform/qt/window.h"
#include "remote_fixture.h"
#include "remotedb/scrub.h"

using namespace velmora;
using namespace velmora::vtest::remote;

namespace {

class Scrub : public RemoteTest {
protected:
    void SetUp() override {
        RemoteTest::SetUp();
        if (IsSkipped()) return;
        G().CompanyName = "Acme";
        createTable();
        // Found: Orr (his ID and badge, a new last name), Hu (a new group,
        // no first name), Kay, Mo, Ro. Not found: Lee and Nye (no row), Pym
        // (his ID but another name and badge), Fay and Pol (no row).
        insert({{"Orrin", "Cal", "120", "QA", "12"},
                {"Hu", "", "150", "QA", "15"},
                {"Kay", "Lu", "160", "B", "16"},
                {"Mo", "Ned", "170", "B", "17"},
                {"Ro", "Sam", "200", "C", "20"},
                {"Pyle", "Ed", "999", "A", "13"}});
        staff = {Employee("Lee", "Al", "A", "7", "70"),    Employee("Orr", "Cal", "QA", "12", "120"),
                 Employee("Pym", "Ed", "A", "13", "130"),  Employee("Fay", "Gus", "A", "14", "140"),
                 Employee("Hu", "Ida", "B", "15", "150"),  Employee("Kay", "Lu", "B", "16", "160"),
                 Employee("Mo", "Ned", "B", "17", "170"),  Employee("Nye", "Oz", "C", "18", "180"),
                 Employee("Pol", "Quin", "C", "19", "190"), Employee("Ro", "Sam", "C", "20", "200")};
    }
    std::string txt() { return dir.read("REMOVED_EMPLOYEES.TXT"); }
    std::string csv() { return dir.read("REMOVED_EMPLOYEES.CSV"); }
    std::vector<EmployeeRecord> staff;
};

int gNamesRewrites = 0;

TEST_P(Scrub, HalfFoundRemovesTheOthersAndListsThem) {
    seed(staff);
    gNamesRewrites = 0;
    SetRewriteInterruptHook([](const std::filesystem::path& temp) {
        if (temp.filename().string().find("NAMES.TXT") != std::string::npos) ++gNamesRewrites;
        return true;
    });
    ScrubNamesWithRemoteDb();
    SetRewriteInterruptHook(nullptr);
    EXPECT_EQ(gNamesRewrites, 2) << "once for the refreshed values, once for the removals";
    EXPECT_TRUE(h.messages.empty()) << h.lastMessage();
    auto line = [](const char* name, const char* group, const char* id) {
        return std::string(name) + std::string(30 - std::strlen(name), ' ') + group +
               std::string(35 - 30 - std::strlen(group), ' ') + id + " \r\n";
    };
    EXPECT_EQ(line("Lee, Al", "A", "7"), "Lee, Al" + std::string(23, ' ') + "A" + std::string(4, ' ') + "7 \r\n");
    EXPECT_EQ(txt(), "Acme Employees that have been removed from the Velmora data base as of 03-10-2026\r\n"
                     "LastName, FirstName            Grp  ID\r\n" +
                         line("Lee, Al", "A", "7") + line("Pym, Ed", "A", "13") + line("Fay, Gus", "A", "14") +
                         line("Nye, Oz", "C", "18") + line("Pol, Quin", "C", "19"));
    EXPECT_EQ(csv(), "Lee, Al, A, 7\r\nPym, Ed, A, 13\r\nFay, Gus, A, 14\r\nNye, Oz, C, 18\r\nPol, Quin, C, 19\r\n");

    // The table and NAMES.TXT hold the five found, refreshed.
    const SharedState& g = G();
    ASSERT_EQ(g.EmployeeCount, 5);
    ASSERT_TRUE(ReadNamesFile());
    std::vector<std::string> names;
    for (int32_t i = 0; i < g.EmployeeCount; ++i) names.push_back(g.Employees[i].FullName + " " + g.Employees[i].EmployeeId);
    EXPECT_EQ(names, (std::vector<std::string>{"Orrin, Cal QA-12", "Hu, Ida QA-15", "Kay, Lu B-16", "Mo, Ned B-17",
                                               "Ro, Sam C-20"}));
    EXPECT_EQ(g.Employees[1].Password, staff[4].Password) << "the rest of a found record stays";
}

TEST_P(Scrub, FewerThanHalfFoundRemovesNobody) {
    staff.push_back(Employee("Zed", "Al", "C", "21", "210"));
    seed(staff);
    ScrubNamesWithRemoteDb();
    const std::string tooFew =
        "Did not remove any names from the Velmora data base because less than 50% of them were found in the remote "
        "data base";
    EXPECT_EQ(shown(), std::vector<std::string>{tooFew});
    EXPECT_EQ(txt(), tooFew + "\r\n");
    EXPECT_EQ(csv(), tooFew + "\r\n");
    ASSERT_EQ(G().EmployeeCount, 11);
    // The refreshed values are kept.
    EXPECT_NE(namesFile().find("Orrin"), std::string::npos);
}

TEST_P(Scrub, FailuresLeaveTheFailureFormAndEverybody) {
    const std::string failure =
        "Could not find or read the remote data base file.  Please check the Setup Remote data base window\r\n";
    seed(staff);
    const std::string before = namesFile();

    // A NULL badge in a row stops the scrub.
    insert({{"Lee", "Al", std::nullopt, "A", "7"}});
    ScrubNamesWithRemoteDb();
    EXPECT_EQ(h.lastMessage(), "Problem with remote data base sql query.");
    EXPECT_EQ(txt(), failure);
    EXPECT_EQ(csv(), failure);
    EXPECT_EQ(namesFile(), before);

    // A missing column.
    h.messages.clear();
    G().RemoteDbBadgeField = col("BADGE_NO");
    ScrubNamesWithRemoteDb();
    EXPECT_EQ(shown(), std::vector<std::string>{"The remote data base opened but did not find the Badge field"});
    EXPECT_EQ(txt(), failure);
    EXPECT_EQ(namesFile(), before);
    G().RemoteDbBadgeField = col("BADGE");

    // No connect string: the Reports command shows the failure line.
    h.messages.clear();
    G().RemoteDbConnectString.clear();
    SetMenuPasswordCheck([] { return true; });
    std::string viewed, caption, batch;
    QTimer::singleShot(0, [&] {
        DispForm& v = qtwin::Instance<DispForm>();
        viewed = host::fromQ(v.TextBox->toPlainText());
        caption = host::fromQ(v.windowTitle());
        batch = G().ViewerBatchFile;
        v.CloseBut->click();
    });
    ScrubReportCommand();
    SetMenuPasswordCheck(nullptr);
    EXPECT_EQ(viewed, failure.substr(0, failure.size() - 2));
    EXPECT_EQ(caption, "ISO-9000 ESD Employees removed from data base Report");
    EXPECT_EQ(batch, "Report.bat");
    EXPECT_TRUE(h.messages.empty());
    EXPECT_EQ(namesFile(), before);
}

// Another station rewrites NAMES.TXT while the scrub writes its report.
std::string gOtherStation;
bool otherStationWrites(const std::filesystem::path& temp) {
    if (temp.filename().string().find("REMOVED_EMPLOYEES.TXT") != std::string::npos && !gOtherStation.empty()) {
        std::ofstream(G().NamesFilePath, std::ios::binary | std::ios::trunc) << gOtherStation;
        gOtherStation.clear();
    }
    return true;
}

TEST_P(Scrub, ANamesFileChangedUnderTheScrubKeepsEverybody) {
    seed(staff);
    // The other station's file: the same people and one more.
    G().Employees.SetRecord(10, Employee("New", "Nat", "C", "30", "300"));
    G().EmployeeCount = 11;
    gOtherStation = std::string(NamesHeaderLine1) + "\r\n" + NamesHeaderLine2 + "\r\n";
    for (int32_t i = 0; i < 11; ++i) gOtherStation += FormatNamesLine(i) + "\r\n";
    const std::string theirs = gOtherStation;
    G().EmployeeCount = 10;
    // The first report rewrite is the failure form; the second, the list.
    int rewrites = 0;
    static int* counter = nullptr;
    counter = &rewrites;
    SetRewriteInterruptHook([](const std::filesystem::path& temp) {
        if (temp.filename().string().find("REMOVED_EMPLOYEES.TXT") != std::string::npos && ++*counter == 2)
            return otherStationWrites(temp);
        return true;
    });
    ScrubNamesWithRemoteDb();
    SetRewriteInterruptHook(nullptr);
    EXPECT_EQ(h.lastMessage(), "The names.txt file was changed while the update ran, so no names were removed.");
    EXPECT_EQ(namesFile(), theirs);
    EXPECT_EQ(G().EmployeeCount, 11);
    EXPECT_EQ(txt(), "Could not find or read the remote data base file.  Please check the Setup Remote data base "
                     "window\r\n");
}

INSTANTIATE_TEST_SUITE_P(Drivers, Scrub, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
