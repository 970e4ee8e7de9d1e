// The rules of the scheduler's tick that need no window: when a schedule
// line is due, the report parameters it sets, and the task it runs with the
// mail that follows. The clock, the tasks and the mail dispatch are reached
// through replaceable entries, so a whole simulated run can be driven and
// recorded; by default they are the program's own.
#pragma once

#include <functional>
#include <string>

#include "core/datetime.h"
#include "scheduler/mail_addresses.h"
#include "scheduler/schedule_file.h"

namespace velmora {

// The scheduler's clock: the local date and time, and the station's
// difference from GMT in hours (local time minus GMT).
struct SchedulerClock {
    std::function<DateValue()> Now;
    std::function<double()> GmtDiff;
};
SchedulerClock& SchedulerTime();
void ResetSchedulerTime();

// A schedule line's moment at one tick: Scheduled is the line's time of day
// on the date its zone's clock shows (S), Local the same moment on the
// station's clock (L). A line without a zone is meant in local time: both
// are today's date with the line's time.
struct ScheduleMoments {
    DateValue Scheduled = 0;
    DateValue Local = 0;
};
ScheduleMoments LineMoments(const ScheduleLine& line, DateValue now, double gmtDiff);
// True when the local day of the moment carries one of the line's day codes
// (weekday, first or last day of the month).
bool OnScheduledDay(const ScheduleLine& line, DateValue local);
// True when the line runs at this tick: on one of its days, its moment
// passed, and not yet run on that moment's local date.
bool LineIsDue(const ScheduleLine& line, DateValue now, double gmtDiff, ScheduleMoments* moments = nullptr);
// The report parameters for a line that runs: work groups ("all" gives
// every group), report day, month and period, every employee.
void SetReportParametersForLine(const ScheduleLine& line, const ScheduleMoments& moments, DateValue now);

// What a schedule line runs, and the mail dispatch its results go to.
struct SchedulerTaskHooks {
    std::function<void()> BuildExceptionReport;
    std::function<void()> BuildCertificationReport;
    std::function<void()> BuildDailyLogReport;
    std::function<void()> BuildMonthlyReport;
    std::function<void()> BuildVacationReport;
    std::function<void()> BuildTwiceTestedExceptionReport;
    std::function<void()> BuildTrainingReport;
    std::function<void()> BuildOccupancyReport;
    std::function<void()> RunLogSort;            // the log merge, modal
    std::function<void()> ShowNamesMerge;        // the names merge window, not waited for
    std::function<void()> SendNamesToStations;
    std::function<void()> RotateNameBakBackups;
    std::function<void()> ScrubNamesWithRemoteDb;
    std::function<void()> ImportLogFromRemoteDb;
    std::function<void()> ImportNamesFromRemoteDb;
    std::function<void(int number)> RunMTask;    // M1Task.Bat .. M5Task.Bat
    // The line's addresses as they were checked (CheckScheduleAddresses).
    std::function<void(const MailAddresses& Eadr, const std::string& FName, const std::string& FcsvName)>
        SendEmailTo;
    std::function<void(const MailAddresses& Eadr, const std::string& Msg)> SendEmailMsgTo;
};
SchedulerTaskHooks& SchedulerTasks();
// Puts the program's own tasks and dispatch back.
void ResetSchedulerTasks();

// Runs the task of the line and mails its result to the line's addresses.
// False for a line without a task, which runs nothing.
bool RunScheduledTask(const ScheduleLine& line);

// The short messages of the tasks that make no report.
inline constexpr const char* NoOperationMessagesText = "There are no Operations messages at this time";

// An address list the scheduler may hand to the mail: every address free of
// line breaks, NUL and other control characters, blanks, "<", ">" and ","
// (ParseAddressList). A bad one is refused with a message naming it and
// stops the scheduler (SchedulerStopFlag). A list of 3 characters or fewer
// ("no ") is never sent and passes.
bool CheckScheduleAddresses(const MailAddresses& Eadr);

// M1Task.Bat .. M5Task.Bat of the program directory (name matched without
// regard to case), started through the program's batch-file rule and not
// waited for; a missing file does nothing.
void RunMTaskFile(int number);
inline void RunM1Task() { RunMTaskFile(1); }
inline void RunM2Task() { RunMTaskFile(2); }
inline void RunM3Task() { RunMTaskFile(3); }
inline void RunM4Task() { RunMTaskFile(4); }
inline void RunM5Task() { RunMTaskFile(5); }

}  // namespace velmora
