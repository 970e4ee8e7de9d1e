#include "controls/unidialog.h"

#include <QDir>
#include <QFileDialog>
#include <QResizeEvent>

#include <cmath>

namespace velmora::controls {

namespace {
const QChar kNul(0);

QString defaultFilter() { return QStringLiteral("All files (*.*)") + kNul + QStringLiteral("*.*") + kNul; }

QSize fixedSize(const QWidget* w) {
    return QSize(static_cast<int>(std::lround(TwipsToPixels(480, LogicalDpiX(w)))),
                 static_cast<int>(std::lround(TwipsToPixels(480, LogicalDpiY(w)))));
}
}  // namespace

QStringList FileDialogNameFilters(const QString& storedFilter) {
    QStringList parts = storedFilter.split(kNul);
    while (!parts.isEmpty() && parts.last().isEmpty()) parts.removeLast();
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (QString p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            p = p.trimmed();
            // "*.*" means every file, with or without a dot in its name.
            patterns << (p == QLatin1String("*.*") ? QStringLiteral("*") : p);
        }
        if (patterns.isEmpty()) patterns << QStringLiteral("*");
        out << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out;
}

UniDialog::UniDialog(QWidget* parent) : QWidget(parent), fileFilter_(defaultFilter()) { fixSize(); }

void UniDialog::InitProperties() {
    fileFlags_ = 0x280004;
    fileFilter_ = defaultFilter();
    fileOpenTitle_ = QStringLiteral("Open file...");
    fileSaveTitle_ = QStringLiteral("Save file...");
    folderFlags_ = 323;
    folderMessage_ = QStringLiteral("Select a file:");
}

void UniDialog::ReadProperties(const PropertyBag& bag) {
    auto text = [&](const char* name) { return FromUtf16LeBytes(bag.ReadProperty(name, QByteArray()).toByteArray()); };
    fileFlags_ = static_cast<uint32_t>(bag.ReadProperty("FileFlags", 0x280004).toLongLong());
    folderFlags_ = static_cast<uint32_t>(bag.ReadProperty("FolderFlags", 323).toLongLong());
    fileCustomFilter_ = text("FileCustomFilter");
    fileDefaultExtension_ = text("FileDefaultExtension");
    fileFilter_ = text("FileFilter");
    fileOpenTitle_ = text("FileOpenTitle");
    fileSaveTitle_ = text("FileSaveTitle");
    folderMessage_ = text("FolderMessage");
}

PropertyBag UniDialog::WriteProperties() const {
    PropertyBag bag;
    bag.WriteProperty("FileFlags", static_cast<int>(fileFlags_));
    bag.WriteProperty("FolderFlags", static_cast<int>(folderFlags_));
    bag.WriteProperty("FileCustomFilter", Utf16LeBytes(fileCustomFilter_));
    bag.WriteProperty("FileDefaultExtension", Utf16LeBytes(fileDefaultExtension_));
    bag.WriteProperty("FileFilter", Utf16LeBytes(fileFilter_));
    bag.WriteProperty("FileOpenTitle", Utf16LeBytes(fileOpenTitle_));
    bag.WriteProperty("FileSaveTitle", Utf16LeBytes(fileSaveTitle_));
    bag.WriteProperty("FolderMessage", Utf16LeBytes(folderMessage_));
    return bag;
}

QString UniDialog::FileFilter() const {
    QString s = fileFilter_;
    return s.replace(kNul, QLatin1Char('|'));
}

void UniDialog::setFileFilter(const QString& v) {
    QString s = v;
    s.replace(QLatin1Char('|'), kNul);
    if (!s.endsWith(kNul)) s += kNul;
    fileFilter_ = s;
}

QString UniDialog::FileCustomFilter() const {
    QString s = fileCustomFilter_;
    return s.replace(kNul, QLatin1Char('|'));
}

void UniDialog::setFileCustomFilter(const QString& v) {
    QString s = v;
    fileCustomFilter_ = s.replace(QLatin1Char('|'), kNul);
}

void UniDialog::fixSize() {
    // Any other size asked for comes back to this one.
    const QSize s = fixedSize(this);
    if (minimumSize() != s || maximumSize() != s) setFixedSize(s);
    if (size() != s) resize(s);
}

void UniDialog::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    fixSize();
}

bool UniDialog::ShowOpen(QString& fileName) {
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    QFileDialog dlg(owner, fileOpenTitle_);
    dlg.setObjectName(QStringLiteral("UniDialogOpen"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setOption(QFileDialog::HideNameFilterDetails);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    if (MultiSelect())
        dlg.setFileMode(QFileDialog::ExistingFiles);
    else if (FileMustExist())
        dlg.setFileMode(QFileDialog::ExistingFile);
    else
        dlg.setFileMode(QFileDialog::AnyFile);
    if (NoDereferenceLinks()) dlg.setOption(QFileDialog::DontResolveSymlinks);
    const QStringList filters = FileDialogNameFilters(fileFilter_);
    if (!filters.isEmpty()) dlg.setNameFilters(filters);
    if (!fileInitialDirectory_.isEmpty()) dlg.setDirectory(fileInitialDirectory_);
    QString suffix = fileDefaultExtension_;
    while (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
    if (!suffix.isEmpty()) dlg.setDefaultSuffix(suffix);
    if (!fileName.isEmpty()) dlg.selectFile(fileName);

    if (dlg.exec() != QDialog::Accepted) {
        // A cancelled dialog reports no further error.
        emit OpenCancel(0);
        return false;
    }
    const QStringList files = dlg.selectedFiles();
    if (files.isEmpty()) return true;
    if (files.size() == 1) {
        fileName = QDir::toNativeSeparators(files.front());
        emit OpenFile(fileName);
    } else {
        QStringList joined;
        for (const QString& f : files) {
            const QString path = QDir::toNativeSeparators(f);
            emit OpenFile(path);
            joined << path;
        }
        fileName = joined.join(QLatin1Char('|'));
    }
    filename_ = fileName;
    return true;
}

bool UniDialog::ShowFolder(const QString& initialFolder) {
    const QString initial = initialFolder.isEmpty() ? folderPath_ : initialFolder;
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    QFileDialog dlg(owner, folderMessage_);
    dlg.setObjectName(QStringLiteral("UniDialogFolder"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setFileMode(QFileDialog::Directory);
    if (!FolderShowFiles()) dlg.setOption(QFileDialog::ShowDirsOnly);
    if (!initial.isEmpty()) dlg.setDirectory(initial);
    if (dlg.exec() != QDialog::Accepted) {
        emit FolderCancel(0);
        return false;
    }
    const QString path = dlg.selectedFiles().value(0);
    if (path.isEmpty()) {
        emit FolderCancel(1);
        return false;
    }
    folderPath_ = QDir::toNativeSeparators(path);
    emit FolderSelect(folderPath_);
    return true;
}

}  // namespace velmora::controls
