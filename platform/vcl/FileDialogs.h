#pragma once
// The platform's open and save dialogs. Execute shows the dialog
// through the dialog service (a test answers it by choosing a file in the
// QFileDialog it is handed, objectName = Name) and, when it is confirmed,
// leaves the chosen full path in FileName.
//
// Filter is written as the platform writes it: "Text(*.txt)|*.txt|...".

#include <QString>

class QFileDialog;
class QWidget;

class TFileDialogBase
{
public:
    virtual ~TFileDialogBase() = default;
    QString Name;
    QString Title;
    QString Filter;
    QString DefaultExt; // without the dot
    QString InitialDir;
    QString FileName;
    int FilterIndex = 1; // 1-based, as the platform counts
    [[nodiscard]] bool Execute(QWidget* parent = nullptr);

protected:
    virtual void prepare(QFileDialog& dialog) const = 0;
};

class TOpenDialog : public TFileDialogBase
{
protected:
    void prepare(QFileDialog& dialog) const override;
};

// Asks before replacing a file that exists (the overwrite prompt).
class TSaveDialog : public TFileDialogBase
{
protected:
    void prepare(QFileDialog& dialog) const override;
};

// Picks a folder (the shell's folder browser); FileName holds it after a
// confirmed Execute. Title "Select" unless set.
class TBrowseForFolder : public TFileDialogBase
{
public:
    TBrowseForFolder() { Title = QStringLiteral("Select"); }
    [[nodiscard]] QString FolderName() const { return FileName; }

protected:
    void prepare(QFileDialog& dialog) const override;
};
