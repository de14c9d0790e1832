#pragma once
// The window that copies the system data to a new common data location, or
// only tells the operator to restart after the location changed. The copy
// starts one second after the window shows, lists each file as it goes, and
// ends with OK: the modal result is OK after a complete copy and Cancel when
// anything could not be copied, so that the caller keeps the old location.

#include <QStringList>

#include "platform/vcl/Forms.h"

class TKyrBtn;
class TKyrLabel;
class TLabel;
class TTimer;

class TFormSysDataCopy : public TForm
{
    Q_OBJECT
public:
    explicit TFormSysDataCopy(QWidget* parent = nullptr);

    TKyrLabel* KyrLabelMessage;
    TKyrLabel* KyrLabelCopyFileTitle;
    TLabel* KyrLabelFileName;
    TKyrBtn* KyrBtnOK;
    TTimer* TimeCopyStart;

    bool RestartOnly = false;
    bool CopySucceeded = false;
    QString SourcePath;
    QString TargetPath;
    // Every file or folder the last copy could not copy, as source paths.
    QStringList FailedFiles;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void TimeCopyStartTimer();
    void KyrBtnOKClick(QObject* Sender);

    // Copies every file of source into target, recreating the folders below
    // it; folders whose name begins with "." are left out; files already in
    // the target are replaced. What cannot be copied goes to FailedFiles and
    // the copy goes on. Returns true when everything was copied.
    bool CopyFolderTree(const QString& source, const QString& target);
    // Creates the target and copies the source tree into it; refuses a target
    // that is the source or lies inside it.
    void RunCopy();
};

extern TFormSysDataCopy* FormSysDataCopy;
