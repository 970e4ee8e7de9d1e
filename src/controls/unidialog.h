// UniDialog: shows the open-file and browse-for-folder dialogs (QFileDialog,
// Qt's own, not the desktop's) and hands the chosen names back as UTF-16
// text. The flags keep their open-dialog and folder-dialog numbering; those
// that have a counterpart shape the dialog.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>

#include "controls/control_services.h"

class QFileDialog;

namespace velmora::controls {

// Open-dialog flags.
constexpr uint32_t OFN_READONLY = 0x1, OFN_OVERWRITEPROMPT = 0x2, OFN_HIDEREADONLY = 0x4, OFN_NOCHANGEDIR = 0x8,
                   OFN_SHOWHELP = 0x10, OFN_NOVALIDATE = 0x100, OFN_ALLOWMULTISELECT = 0x200,
                   OFN_EXTENSIONDIFFERENT = 0x400, OFN_PATHMUSTEXIST = 0x800, OFN_FILEMUSTEXIST = 0x1000,
                   OFN_CREATEPROMPT = 0x2000, OFN_SHAREAWARE = 0x4000, OFN_NOREADONLYRETURN = 0x8000,
                   OFN_EXPLORER = 0x80000, OFN_NODEREFERENCELINKS = 0x100000, OFN_LONGNAMES = 0x200000;
// Folder-dialog flags.
constexpr uint32_t BIF_RETURNONLYFSDIRS = 0x1, BIF_EDITBOX = 0x10, BIF_NONEWFOLDERBUTTON = 0x200,
                   BIF_BROWSEINCLUDEFILES = 0x4000, BIF_SHAREABLE = 0x8000;

// The name filters of a filter text in stored form (description, U+0000,
// patterns separated by ";", U+0000, ...), as QFileDialog takes them; "*.*"
// matches every file.
QStringList FileDialogNameFilters(const QString& storedFilter);

class UniDialog : public QWidget {
    Q_OBJECT
public:
    explicit UniDialog(QWidget* parent = nullptr);

    void InitProperties();
    void ReadProperties(const PropertyBag& bag);
    PropertyBag WriteProperties() const;

    // --- flag properties ---------------------------------------------------------
    bool AllowInvalidChars() const { return fileFlag(OFN_NOVALIDATE); }
    void setAllowInvalidChars(bool v) { setFileFlag(OFN_NOVALIDATE, v); }
    bool CreatePrompt() const { return fileFlag(OFN_CREATEPROMPT); }
    void setCreatePrompt(bool v) { setFileFlag(OFN_CREATEPROMPT, v); }
    bool ExplorerStyle() const { return fileFlag(OFN_EXPLORER); }
    void setExplorerStyle(bool v) { setFileFlag(OFN_EXPLORER, v); }
    bool ExtensionDifferent() const { return fileFlag(OFN_EXTENSIONDIFFERENT); }
    void setExtensionDifferent(bool v) { setFileFlag(OFN_EXTENSIONDIFFERENT, v); }
    bool FileMustExist() const { return fileFlag(OFN_FILEMUSTEXIST); }
    void setFileMustExist(bool v) { setFileFlag(OFN_FILEMUSTEXIST, v); }
    bool HelpButton() const { return fileFlag(OFN_SHOWHELP); }
    void setHelpButton(bool v) { setFileFlag(OFN_SHOWHELP, v); }
    bool HideReadOnly() const { return fileFlag(OFN_HIDEREADONLY); }
    void setHideReadOnly(bool v) { setFileFlag(OFN_HIDEREADONLY, v); }
    bool IgnoreShareErrors() const { return fileFlag(OFN_SHAREAWARE); }
    void setIgnoreShareErrors(bool v) { setFileFlag(OFN_SHAREAWARE, v); }
    bool LongFilenames() const { return fileFlag(OFN_LONGNAMES); }
    void setLongFilenames(bool v) { setFileFlag(OFN_LONGNAMES, v); }
    bool MultiSelect() const { return fileFlag(OFN_ALLOWMULTISELECT); }
    void setMultiSelect(bool v) { setFileFlag(OFN_ALLOWMULTISELECT, v); }
    bool NoChangeDir() const { return fileFlag(OFN_NOCHANGEDIR); }
    void setNoChangeDir(bool v) { setFileFlag(OFN_NOCHANGEDIR, v); }
    bool NoDereferenceLinks() const { return fileFlag(OFN_NODEREFERENCELINKS); }
    void setNoDereferenceLinks(bool v) { setFileFlag(OFN_NODEREFERENCELINKS, v); }
    bool NoReadOnlyFiles() const { return fileFlag(OFN_NOREADONLYRETURN); }
    void setNoReadOnlyFiles(bool v) { setFileFlag(OFN_NOREADONLYRETURN, v); }
    bool PathMustExist() const { return fileFlag(OFN_PATHMUSTEXIST); }
    void setPathMustExist(bool v) { setFileFlag(OFN_PATHMUSTEXIST, v); }
    bool ReadOnly() const { return fileFlag(OFN_READONLY); }
    void setReadOnly(bool v) { setFileFlag(OFN_READONLY, v); }
    bool SavePromptOverwrite() const { return fileFlag(OFN_OVERWRITEPROMPT); }
    void setSavePromptOverwrite(bool v) { setFileFlag(OFN_OVERWRITEPROMPT, v); }
    bool FolderFileSystemOnly() const { return folderFlag(BIF_RETURNONLYFSDIRS); }
    void setFolderFileSystemOnly(bool v) { setFolderFlag(BIF_RETURNONLYFSDIRS, v); }
    bool FolderShowEditBox() const { return folderFlag(BIF_EDITBOX); }
    void setFolderShowEditBox(bool v) { setFolderFlag(BIF_EDITBOX, v); }
    bool FolderShowFiles() const { return folderFlag(BIF_BROWSEINCLUDEFILES); }
    void setFolderShowFiles(bool v) { setFolderFlag(BIF_BROWSEINCLUDEFILES, v); }
    bool FolderShowNewButton() const { return !folderFlag(BIF_NONEWFOLDERBUTTON); }
    void setFolderShowNewButton(bool v) { setFolderFlag(BIF_NONEWFOLDERBUTTON, !v); }
    bool FolderShowShareable() const { return folderFlag(BIF_SHAREABLE); }
    void setFolderShowShareable(bool v) { setFolderFlag(BIF_SHAREABLE, v); }

    // --- other properties -------------------------------------------------------------
    uint32_t FileFlags() const { return fileFlags_; }
    void setFileFlags(uint32_t v) { fileFlags_ = v; }
    uint32_t FolderFlags() const { return folderFlags_; }
    void setFolderFlags(uint32_t v) { folderFlags_ = v; }
    // "|" between description and pattern; stored with U+0000.
    QString FileFilter() const;
    void setFileFilter(const QString& v);
    QString FileCustomFilter() const;
    void setFileCustomFilter(const QString& v);
    QString FileDefaultExtension() const { return fileDefaultExtension_; }
    void setFileDefaultExtension(const QString& v) { fileDefaultExtension_ = v; }
    QString FileInitialDirectory() const { return fileInitialDirectory_; }
    void setFileInitialDirectory(const QString& v) { fileInitialDirectory_ = v; }
    QString FileOpenTitle() const { return fileOpenTitle_; }
    void setFileOpenTitle(const QString& v) { fileOpenTitle_ = v; }
    QString FileSaveTitle() const { return fileSaveTitle_; }
    void setFileSaveTitle(const QString& v) { fileSaveTitle_ = v; }
    QString FileTemplateName() const { return fileTemplateName_; }
    void setFileTemplateName(const QString& v) { fileTemplateName_ = v; }
    QString FileTitle() const { return fileTitle_; }
    void setFileTitle(const QString& v) { fileTitle_ = v; }
    QString Filename() const { return filename_; }
    void setFilename(const QString& v) { filename_ = v; }
    QString FolderMessage() const { return folderMessage_; }
    void setFolderMessage(const QString& v) { folderMessage_ = v; }
    QString FolderPath() const { return folderPath_; }
    void setFolderPath(const QString& v) { folderPath_ = v; }
    // The filter in its stored form.
    QString StoredFileFilter() const { return fileFilter_; }

    // --- methods -----------------------------------------------------------------------
    bool ShowOpen(QString& fileName);
    bool ShowFolder(const QString& initialFolder);
    bool ShowSave(const QString&) { return false; }
    bool ShowColor(const QString&) { return false; }
    bool ShowFont(const QString&) { return false; }
    bool ShowHelp() { return false; }
    bool ShowPrinter() { return false; }

signals:
    void FolderCancel(int Code);
    void FolderSelect(const QString& Path);
    void OpenCancel(int Code);
    void OpenFile(const QString& FileName);
    void SaveCancel();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    bool fileFlag(uint32_t bit) const { return (fileFlags_ & bit) != 0; }
    void setFileFlag(uint32_t bit, bool on) { fileFlags_ = on ? (fileFlags_ | bit) : (fileFlags_ & ~bit); }
    bool folderFlag(uint32_t bit) const { return (folderFlags_ & bit) != 0; }
    void setFolderFlag(uint32_t bit, bool on) { folderFlags_ = on ? (folderFlags_ | bit) : (folderFlags_ & ~bit); }
    void fixSize();

    uint32_t fileFlags_ = 0x280004;
    uint32_t folderFlags_ = 323;
    QString fileFilter_;
    QString fileCustomFilter_;
    QString fileDefaultExtension_, fileInitialDirectory_, fileTemplateName_, fileTitle_, filename_;
    QString fileOpenTitle_ = QStringLiteral("Open file...");
    QString fileSaveTitle_ = QStringLiteral("Save file...");
    QString folderMessage_ = QStringLiteral("Select a file:");
    QString folderPath_;
};

}  // namespace velmora::controls
