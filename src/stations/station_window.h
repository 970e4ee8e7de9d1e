// The station windows: StationForm, the station table dialog of the Setup
// command "Multiple reader configuration", and the main window's side of the
// multi-station server (its grids and ports handed to the server).
#pragma once

#include <QDialog>

#include <functional>

#include "platform/qt/window.h"
#include "stations/station_table.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace velmora {

class NameForm;

class StationForm : public qtwin::Form<StationForm> {
public:
    StationForm();

    QTableWidget* ConfigGrid;
    QLineEdit* NumberOfStationsText;
    QLineEdit* IntervalText;
    QLabel* Label1;
    QLabel* Label2;
    QPushButton* OKbut;
    QPushButton* CancelBut;
    QPushButton* HelpBut;

    StationDialog dialog;

    void Form_Load();
    void OKbut_Click();
    void CancelBut_Click();
    void HelpBut_Click();
    // Shows the dialog's cells in the grid.
    void ShowCells();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void enterCell(int row, int col);
    void showEditState();
    bool loading_ = false;
};

// The help text HelpMultipleStations.TXT in the text viewer.
void ShowStationHelp();

// NameForm.mnuMultipleReaders_Click: the password, the dialog, then the
// settings file and the main screen, whichever way the dialog closed.
void MultipleReaderConfigurationCommand(const std::function<bool()>& checkPassWord,
                                        const std::function<void()>& setUpMainScreen);

// Installs the Setup item "Multiple reader configuration".
void InstallStationCommands();

// NameForm.SetUpMultipleStations: the window's grids, labels and ports
// handed to the server, then its set-up; true when it ran to its end.
bool SetUpStationPorts(NameForm& form);
// NameForm.CloseRemoteComStations.
void CloseStationPorts();

}  // namespace velmora
