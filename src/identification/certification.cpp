/*
 * Decides whether an employee may go on to the test, judged by the days left on his certificate.
 * CertWarning in his record is a threshold in days: a warning appears when fewer days are left,
 * and the threshold then drops by the repeat interval. Changed thresholds are saved through
 * SaveAndReloadNamesFile, which may move the employee to another index. Expired certificates
 * follow the access setting instead.
 */
#include "identification/certification.h"

#include <cmath>
#include <string>

#include "core/credentials.h"
#include "core/datetime.h"
#include "core/employee.h"
#include "core/messages.h"
#include "core/names.h"
#include "core/state.h"
#include "identification/password.h"
#include "identification/readers_identify.h"

namespace velmora {

namespace {

// Dropping the time of day makes the difference count calendar days: a certificate that expires
// today has 0 days left and is still valid, one from yesterday has -1.
long long dayNumber(DateValue value) { return static_cast<long long>(std::floor(value)); }

void setCountdown(int32_t i, int16_t value) {
    G().Employees.Modify(i, [value](EmployeeRecord& r) {
        r.CertWarning = value;
        r.UpdateFlag = true;
    });
}

}  // namespace

NamesWriteResult SaveAndReloadNamesFile(const std::string& change) {
    auto& g = G();
    int32_t keep = g.CurrentEmployeeIndex;
    // The name is taken before the write, because after a lost change the old index no longer fits
    // the table.
    const std::string name = keep >= 0 && keep < g.EmployeeCount ? g.Employees[keep].FullName : std::string();
    const NamesWriteResult written = WriteNamesFile();
    if (written == NamesWriteResult::Written) {
        keep = NamesPlaceAfterWrite(keep);
        ReadNamesFile();
    }
    if (written == NamesWriteResult::ChangeLost) {
        // The table is the file's now: the employee is found again, if he is there.
        keep = name.empty() ? -1 : FindEmployeeByFullNameExact(name);
        TellNamesChangeNotMade(written, change);
    }
    // ReadNamesFile moves CurrentEmployeeIndex, so it is set again last. With a result other than
    // Written or ChangeLost it keeps its old value.
    g.CurrentEmployeeIndex = keep;
    return written;
}

int16_t CheckCertificationExpiry() {
    auto& g = G();
    const int32_t i = g.CurrentEmployeeIndex;
    // With no valid current employee there is nothing to check, and the test may start.
    if (i < 0 || i >= g.EmployeeCount || i >= g.Employees.Slots()) return 1;
    const long long days = dayNumber(g.Employees[i].CertExpiration) - dayNumber(TodayValue());

    if (days >= 0) {
        if (g.CertWarningDays >= 1 && days < g.CertWarningDays) {
            // 0 means not started, so a countdown that has run down to 0 begins again at
            // CertWarningDays.
            if (g.Employees[i].CertWarning <= 0) setCountdown(i, g.CertWarningDays);
            const int16_t threshold = g.Employees[i].CertWarning;
            if (threshold <= days) return 1;
            // With 30 warning days and an interval of 7, the warning at 29 days lowers the
            // threshold to 23. Days 28 to 23 stay quiet, and at 22 the next warning lowers it to
            // 16.
            int lowered = threshold - g.CertWarningIntervalDays;
            if (lowered < 0) lowered = 0;
            setCountdown(i, static_cast<int16_t>(lowered));
            CloseOpenMessageWindow();
            ShowCaptionedMessage("Certificate Will Expire Soon!",
                                 "Your training certification will expire in  " + std::to_string(days) +
                                     " days.  Please see your supervisor for recertification.",
                                 20, true);
            // An interval of 0 does not lower the threshold, so the save is skipped. After a save
            // the index i may be stale, hence the direct return.
            if (g.CertWarningIntervalDays > 0) SaveAndReloadNamesFile("The certification warning count");
            return 1;
        }
        // Outside the warning period a leftover countdown is cleared, so the next period starts
        // afresh. The test for 0 avoids a file write at each login.
        if (g.Employees[i].CertWarning == 0) return 1;
        setCountdown(i, 0);
        SaveAndReloadNamesFile("The certification warning count");
        return 1;
    }

    switch (g.CertExpiredAccess) {
    case 1:
        CloseOpenMessageWindow();
        ShowCaptionedMessage("Certificate Expired!",
                             "Sorry, your training certification has expired.  Please see your supervisor.", 20, true);
        return 0;
    case 2: {
        AskPassForm("Sorry, your training certification has expired.  Please see your supervisor for a password.",
                    "Enter password for expired certificates");
        const std::string answer = g.EnteredPassword;
        if (answer == PasswordCancelSentinel) return 0;
        if (PasswordMatches(answer, g.CertExpiredPassword)) return 1;
        // An empty answer that does not match is refused without a message.
        if (!answer.empty()) ShowMessage("Incorrect password", 2);
        return 0;
    }
    default: return 1;
    }
}

}  // namespace velmora
