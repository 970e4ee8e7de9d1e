/*
 * Decides when a schedule line runs, prepares the shared report parameters for it, and runs its
 * task followed by the mail. LineIsDue gets the line's moments from LineMoments and hands them
 * out, so that SetReportParametersForLine can work from the same ones. The task hooks take no
 * period or group, so these travel through G() and have to be set before RunScheduledTask. Times
 * are compared as whole seconds, because a DateValue is a fraction of days. Clock, tasks and mail
 * are reached through replaceable entries.
 */
#include "scheduler/scheduler_run.h"

#include <cmath>
#include <filesystem>

#include "core/formatting.h"
#include "core/names.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "maintenance/merge_forms.h"
#include "mainwindow/dispform.h"
#include "platform/host.h"
#include "platform/mail/mail_text_check.h"
#include "platform/qt/window.h"
#include "remotedb/names_transfer.h"
#include "remotedb/results_import.h"
#include "remotedb/scrub.h"
#include "reports/certification.h"
#include "reports/daily_log.h"
#include "reports/exception_report.h"
#include "reports/monthly_test_report.h"
#include "reports/occupancy.h"
#include "reports/training.h"
#include "reports/vacation.h"
#include "scheduler/mail_transports.h"
#include "scheduler/report_mail.h"
#include "scheduler/scheduler_box.h"

namespace velmora {

namespace {

constexpr long long kDay = 86400;

// Rounds to the nearest second: a time such as 08:00 is a third of a day, which a double cannot
// hold exactly, and truncating could lose a second.
long long toSeconds(DateValue v) { return std::llround(v * 86400.0); }
DateValue fromSeconds(long long s) { return static_cast<DateValue>(s) / 86400.0; }
// Division rounded down, also for negative values: second -1 belongs to day -1, where plain
// integer division would put it in day 0.
long long dayOf(long long seconds) { return seconds >= 0 ? seconds / kDay : -((-seconds + kDay - 1) / kDay); }

// Zone hours beyond 9990 either way mark a line that has no zone.
bool hasZone(const ScheduleLine& line) { return line.ZoneHours >= -9990 && line.ZoneHours <= 9990; }

SchedulerClock defaultClock() { return {[] { return NowValue(); }, [] { return static_cast<double>(GetGmtDiff()); }}; }

SchedulerTaskHooks defaultTasks() {
    SchedulerTaskHooks t;
    t.BuildExceptionReport = [] { BuildExceptionReport(); };
    t.BuildCertificationReport = [] { BuildCertificationReport(); };
    t.BuildDailyLogReport = [] { BuildDailyLogReport(); };
    t.BuildMonthlyReport = [] { BuildMonthlyReport(); };
    t.BuildVacationReport = [] { BuildVacationReport(); };
    t.BuildTwiceTestedExceptionReport = [] { BuildTwiceTestedExceptionReport(); };
    t.BuildTrainingReport = [] { BuildTrainingReport(); };
    t.BuildOccupancyReport = [] { BuildOccupancyReport(); };
    t.RunLogSort = [] { RunLogSort(); };
    t.ShowNamesMerge = [] { qtwin::Show(qtwin::Instance<NamesForm>()); };
    t.SendNamesToStations = [] { SendNamesToStations(); };
    t.RotateNameBakBackups = [] { RotateNameBakBackups(); };
    t.ScrubNamesWithRemoteDb = [] { ScrubNamesWithRemoteDb(); };
    t.ImportLogFromRemoteDb = [] { ImportLogFromRemoteDb(); };
    t.ImportNamesFromRemoteDb = [] { ImportNamesFromRemoteDb(); };
    t.RunMTask = [](int n) { RunMTaskFile(n); };
    t.SendEmailTo = [](const MailAddresses& a, const std::string& f, const std::string& c) {
        SchedulerMail().SendEmailTo(a, f, c);
    };
    t.SendEmailMsgTo = [](const MailAddresses& a, const std::string& m) { SchedulerMail().SendEmailMsgTo(a, m); };
    return t;
}

// The line's address list is parsed here, once; the mail takes it as it is.
void mailReport(const std::string& Eadr, const std::string& txt, const std::string& csv) {
    // The report is already built at this point, so a refused list holds back the mail but not the
    // task.
    const MailAddresses to(Eadr);
    if (CheckScheduleAddresses(to)) SchedulerTasks().SendEmailTo(to, txt, csv);
}

void mailMessage(const std::string& Eadr, const std::string& msg) {
    const MailAddresses to(Eadr);
    if (CheckScheduleAddresses(to)) SchedulerTasks().SendEmailMsgTo(to, msg);
}

}  // namespace

// Handed out by reference so that single entries can be replaced; the reset assigns over the same
// object, so references already taken stay valid.
SchedulerClock& SchedulerTime() {
    static SchedulerClock clock = defaultClock();
    return clock;
}

void ResetSchedulerTime() { SchedulerTime() = defaultClock(); }

SchedulerTaskHooks& SchedulerTasks() {
    static SchedulerTaskHooks tasks = defaultTasks();
    return tasks;
}

void ResetSchedulerTasks() { SchedulerTasks() = defaultTasks(); }

// ScheduledTime is read as hours and minutes in one number: 1330 gives 13 * 3600 + 30 * 60 = 48600
// seconds after midnight.
ScheduleMoments LineMoments(const ScheduleLine& line, DateValue now, double gmtDiff) {
    const long long n = toSeconds(now);
    const long long t = (line.ScheduledTime / 100) * 3600LL + (line.ScheduledTime % 100) * 60LL;
    ScheduleMoments m;
    if (!hasZone(line)) {
        const long long s = dayOf(n) * kDay + t;
        m.Scheduled = m.Local = fromSeconds(s);
        return m;
    }
    // The line's zone is whole hours; the station's may be a half or a
    // quarter hour off, so the shift is taken to the second.
    const long long shift = std::llround((line.ZoneHours - gmtDiff) * 3600.0);
    // The date comes from the zone's clock, not the station's. With the zone at -5 and the station
    // at +1 the shift is -6 hours: at 03:00 on the 10th the zone shows 21:00 on the 9th, so a 2200
    // line has Scheduled on the 9th at 22:00 and Local on the 10th at 04:00.
    const long long s = dayOf(n + shift) * kDay + t;
    m.Scheduled = fromSeconds(s);
    m.Local = fromSeconds(s - shift);
    return m;
}

bool OnScheduledDay(const ScheduleLine& line, DateValue local) {
    const int sundayFirst = Weekday(local);              // 1 = Sunday
    const int w = sundayFirst == 1 ? 7 : sundayFirst - 1;  // 1 = Monday
    // Bit 0 is Monday and bit 6 is Sunday. The day codes add up: one match is enough, so a line
    // may carry weekdays and month days together.
    if (line.DayBits & (1 << (w - 1))) return true;
    if ((line.DayBits & DayFirstOfMonth) && DatePart(local).day == 1) return true;
    // The last day of a month is the one followed by a 1st, which needs no table of month lengths
    // or leap years.
    if ((line.DayBits & DayLastOfMonth) && DatePart(std::floor(local) + 1).day == 1) return true;
    return false;
}

bool LineIsDue(const ScheduleLine& line, DateValue now, double gmtDiff, ScheduleMoments* moments) {
    const ScheduleMoments m = LineMoments(line, now, gmtDiff);
    // Filled in before any test, so the caller gets the moments for a line that is not due as
    // well.
    if (moments) *moments = m;
    if (!OnScheduledDay(line, m.Local)) return false;
    const long long l = toSeconds(m.Local);
    // The moment itself does not count as passed; the line becomes due from the next second on.
    // There is no upper limit within the day, so an 08:00 line can still run at 17:00.
    if (toSeconds(now) <= l) return false;
    const long long p = toSeconds(line.LastRunDate + line.LastRunTime);
    // Only dates are compared. A run yesterday at 23:59 does not hold back today's 08:00, while a
    // run at any time today does.
    return dayOf(l) - dayOf(p) >= 1;
}

void SetReportParametersForLine(const ScheduleLine& line, const ScheduleMoments& moments, DateValue now) {
    SharedState& g = G();
    const std::string group = ToLowerAscii(Trim(line.WorkGroup));
    // An empty string stands for every group. The test for "all" ignores case and outer blanks;
    // any other text is passed on as written.
    g.ReportWorkGroups = group == "all" ? std::string() : line.WorkGroup;
    long long r = toSeconds(moments.Scheduled);
    // A midnight line reports on the day before: run on the 10th, ReportDay is the 9th, and run on
    // the 1st, ReportMonth is the previous month.
    if (line.ScheduledTime == 0) r = (dayOf(toSeconds(now)) - 1) * kDay;
    const DateValue report = fromSeconds(r);
    g.ReportDay = std::floor(report);
    g.ReportMonth = static_cast<int16_t>(DatePart(report).month);
    g.ReportStopDate = report;
    // Twelve hours unless the line gives a period. Its sign is ignored and it is rounded to whole
    // minutes: -1.25 hours gives 75 minutes, or 4500 seconds.
    long long periodSeconds = 12 * 3600LL;
    // The reader refuses longer periods; a table filled otherwise keeps the
    // default rather than overflow.
    if (line.PeriodHours != 0 && std::fabs(line.PeriodHours) <= MaxSchedulePeriodHours)
        periodSeconds = std::llround(std::fabs(line.PeriodHours) * 60.0) * 60;
    g.ReportStartDate = fromSeconds(r - periodSeconds);
    g.ReportEmployeeName.clear();
    g.ReportEmployeeIndex = -1;
}

bool CheckScheduleAddresses(const MailAddresses& Eadr) {
    if (Eadr.NamesNobody() || Eadr.Checked()) return true;
    // Raised before the box opens, so the stop already stands while the message waits for its OK.
    SchedulerMail().SchedulerStopFlag = true;
    SchedulerBox(" Error sending email to " + mail::Printable(Eadr.Text()) + "  " + Eadr.Fault());
    return false;
}

void RunMTaskFile(int number) {
    const std::string name = "M" + std::to_string(number) + "Task.BAT";
    const std::filesystem::path file = FindFileNoCase(G().AppDirectory, name);
    std::error_code ec;
    // The error code form does not throw; a path that cannot be examined counts as missing.
    if (!std::filesystem::is_regular_file(file, ec)) return;
    StartViewerBatchFile(file.string());
}

// Each case runs its task first and reads the report paths from G() afterwards, so a path set
// during the build is the one mailed. An unknown code returns false with no task and no mail.
bool RunScheduledTask(const ScheduleLine& line) {
    SharedState& g = G();
    SchedulerTaskHooks& t = SchedulerTasks();
    const std::string& a = line.AddressList;
    switch (line.TaskCode) {
    case TaskException:
        t.BuildExceptionReport();
        // Cleared only after the build; the twice-tested report further down leaves it alone.
        g.ExceptionWindowStart = 0;
        mailReport(a, g.ExceptTxtPath, g.ExceptCsvPath);
        return true;
    case TaskCertificate:
        t.BuildCertificationReport();
        mailReport(a, g.CertifTxtPath, g.CertifCsvPath);
        return true;
    case TaskDailyLog:
        t.BuildDailyLogReport();
        mailReport(a, g.DailyTxtPath, g.DailyCsvPath);
        return true;
    case TaskMonthly:
        t.BuildMonthlyReport();
        mailReport(a, g.ReportTxtPath, g.ReportCsvPath);
        return true;
    case TaskVacation:
        t.BuildVacationReport();
        mailReport(a, g.VacationTxtPath, g.VacationCsvPath);
        return true;
    case TaskLogSort:
        t.RunLogSort();
        mailMessage(a, "LogSort was run");
        return true;
    case TaskGetNames:
        // The merge window is not waited for, so the message may go out before the merge is
        // finished.
        t.ShowNamesMerge();
        mailMessage(a, "GetNames was run");
        return true;
    case TaskSendNames:
        t.SendNamesToStations();
        mailMessage(a, "SendNames was run");
        return true;
    case TaskM1:
    case TaskM2:
    case TaskM3:
    case TaskM4:
    case TaskM5: {
        // Relies on TaskM1 to TaskM5 being consecutive: TaskM3 gives 3, which names both the batch
        // file and the message.
        const int n = line.TaskCode - TaskM1 + 1;
        t.RunMTask(n);
        mailMessage(a, "M" + std::to_string(n) + "Task was run");
        return true;
    }
    case Task2Exception:
        t.BuildTwiceTestedExceptionReport();
        mailReport(a, g.ExceptTxtPath, g.ExceptCsvPath);
        return true;
    case TaskTraining:
        t.BuildTrainingReport();
        mailReport(a, g.TrainingTxtPath, g.TrainingCsvPath);
        return true;
    case TaskUpdate:
        t.ScrubNamesWithRemoteDb();
        mailReport(a, g.RemovedEmployeesTxtPath, g.RemovedEmployeesCsvPath);
        return true;
    case TaskBackupNames:
        t.RotateNameBakBackups();
        mailMessage(a,
                    "Names file was backed up through 7 rotations.  Backup file name is NamesBakRot1.txt");
        return true;
    case TaskDownloadLog:
        t.ImportLogFromRemoteDb();
        mailMessage(a, "DownLoadLog was run to overwrite the log.txt file with the measurements contained in the "
                       "Remote Measurements Data base");
        return true;
    case TaskNDownloadNames:
        t.ImportNamesFromRemoteDb();
        mailMessage(a, "NDownLoadNames was run to overwrite the names.txt file with the names contained in the "
                       "Remote Names Data base");
        return true;
    case TaskOccupancy:
        t.BuildOccupancyReport();
        mailReport(a, g.OccupancyTxtPath, g.OccupancyCsvPath);
        return true;
    case TaskOperationMsg: {
        const std::filesystem::path file = ResolveNoCase(g.OperationFilePath);
        std::error_code ec;
        // An empty path, a missing file and a directory all lead to the short text message instead
        // of an attachment.
        if (!g.OperationFilePath.empty() && std::filesystem::is_regular_file(file, ec))
            mailReport(a, file.string(), "");
        else
            mailMessage(a, NoOperationMessagesText);
        return true;
    }
    default:
        return false;
    }
}

}  // namespace velmora
