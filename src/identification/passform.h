// PassForm: the modal password prompt window.
#pragma once

#include <QDialog>

#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

class PassForm : public QDialog {
    Q_OBJECT
public:
    explicit PassForm(QWidget* parent = nullptr);

    QLabel* PassFormLabel;
    QLineEdit* PassEdit;
    QPushButton* PassOKBut;
    QPushButton* PassCancelBut;

    // Loads the window afresh (the sentinel into EnteredPassword, the box
    // emptied), sets the prompt and shows it modally. Returns the accepted
    // text, or nothing for Cancel and closing.
    std::optional<std::string> ask(const std::string& prompt);

    void PassOKBut_Click();
    void PassCancelBut_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    std::optional<std::string> answer_;
};

// The prompt as the program shows it (installed with SetPassFormShower).
std::optional<std::string> ShowPassFormWindow(const std::string& prompt);

}  // namespace velmora
