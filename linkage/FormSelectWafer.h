#pragma once
// "Select Wafer": the wafers of an inspection result file that holds more
// than one, offered when the file is read. A double click on a wafer or OK
// reads it; Cancel reads nothing and keeps the wafer read before.

#include <QString>
#include <QStringList>

#include "platform/vcl/Forms.h"

class QListWidget;
class TButton;
class TLabel;

class TFormSelectWafer : public TForm
{
    Q_OBJECT
public:
    explicit TFormSelectWafer(QWidget* parent = nullptr);

    TLabel* LabelFile;
    QListWidget* ListBoxWafer;
    TButton* BtnOK;
    TButton* BtnCancel;

    // One line per wafer, in the file's order; the first is chosen.
    void SetWafers(const QString& fileName, const QStringList& wafers);
    // The chosen wafer (from 0), or -1.
    [[nodiscard]] int ChosenWafer() const;
};

// The wafer of the file the operator reads (from 0), asked through the
// dialog service; -1 when the operator cancels.
[[nodiscard]] int AskForWafer(QWidget* parent, const QString& fileName, const QStringList& wafers);
