// What the settings load sets besides the rows of VELMORA.INI: build
// constants and edition data, the file paths derived from the directory
// settings, the language choice, and the start values of run-time state
// that every load puts back.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/datetime.h"

namespace velmora {

struct SettingsStateBlock {
    // --- the settings file ---------------------------------------------------
    std::string SettingsFilePath;  // AppDirectory + "VELMORA.INI"
    int16_t SettingsLoaded{};      // -1 once a load succeeded (or a new file was accepted)

    // --- build constants and edition data --------------------------------------
    std::string VersionText;
    int16_t ExternalControlEdition{};
    int16_t RemoteDbSupport{};
    int16_t SimulationOffAtStart{};
    int16_t SendSecondResultByte{};
    std::string DistributorName;
    // E-mail address, fax, telephone, street and town lines.
    std::array<std::string, 5> DistributorContactTexts{};
    std::string ProductWebSite;
    std::string ProductWebSiteAlt;
    std::string DistributorWebSite;
    std::string DistributorWebSiteAlt;
    int32_t MeterModel{};  // 0, 1 or 2

    // --- language ---------------------------------------------------------------
    int16_t LanguageOffset{};   // 0 English, 100 Spanish ... 700 French
    int16_t ChineseLanguage{};  // -1 when the choice gave Chinese
    int16_t LanguageMask{};     // bit i: LanguageNames entry i is offered
    std::array<std::string, 17> LanguageNames{};

    // --- identification flags derived from the selection type -------------------
    int16_t IdentifyByIdFlag{};
    int16_t IdentifyByNameFlag{};

    // --- paths in the program directory -----------------------------------------
    std::string GenReportsPath;
    std::string HelpAutoGenPath;
    std::string HelpConfigPath;
    std::string HelpRemoteNamesDataBasePath;
    std::string HelpRemoteResultsDataBasePath;
    std::string HelpVacationPath;
    std::string HelpMultipleStationsPath;
    std::string HelpReaderPath;
    std::string HelpTxtPath;
    std::string NetworkTxtPath;
    std::string ZebraTxtPath;
    std::string DistributorLogoPath;
    std::string CustomerLogoPath;
    std::string DistributorManualPath;
    std::string ManualPathAlt;
    std::string Km610ManualPath;
    std::string Km730ManualPath;
    std::string Km850ManualPath;
    std::string ManualPath;

    // --- paths in the directory settings ----------------------------------------
    std::string LogFilePath;
    std::string FormattedLogFilePath;
    std::string NamesFilePath;
    std::string ReportTxtPath, ReportCsvPath;
    std::string ExceptTxtPath, ExceptCsvPath;
    std::string CertifTxtPath, CertifCsvPath;
    std::string AttendTxtPath, AttendCsvPath;
    std::string VacationTxtPath, VacationCsvPath;
    std::string DailyTxtPath, DailyCsvPath;
    std::string IndivTxtPath, IndivCsvPath;
    std::string TrainingTxtPath, TrainingCsvPath;
    std::string RemovedEmployeesTxtPath, RemovedEmployeesCsvPath;
    std::string OccupancyTxtPath, OccupancyCsvPath;
    std::string OperationFilePath;
    std::string OperationOldFilePath;

    // --- fixed texts and start values of run-time state -------------------------
    std::string TitleText;
    std::string DefaultIdNotFoundMessage;
    std::string LogSortOptions;
    std::string ViewerBatchFile;
    std::string EnteredPassword;  // text last typed into the password window
    std::string ScheduleFileTimeStamp;  // empty: the next check re-reads GENREPORTS.TXT
    int32_t LogGridRowLimit{};
    DateValue ReportStartTime{};
    DateValue ReportStopTime{};
    int32_t LastErrorNumber{};
    int16_t ShowEmailStatusFlag{};
    int16_t UseSmtp{};
    int16_t OauthEnabled{};
    int16_t EntryBoxBusy{};
};

}  // namespace velmora
