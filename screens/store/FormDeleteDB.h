#pragma once
// The delete-condition dialog ("Delete Condition"): whether deleting an image
// folder removes only its entry in the folder table or its image table too.
// Every use starts at "Only Data Entry", so a choice to delete the image
// data never carries over to the next folder.

#include "platform/vcl/Forms.h"

class QString;
class TButton;
class TLabel;
class TRadioGroup;

class TFormDeleteDB : public TForm
{
    Q_OBJECT
public:
    explicit TFormDeleteDB(QWidget* parent = nullptr);

    TLabel* LabelPrompt;
    TLabel* LabelEntryName;
    TLabel* LabelTargetName; // the folder's name, set by the caller before showing
    TRadioGroup* RadioGroupDeleteCondition;
    TButton* OKBtn;
    TButton* CancelBtn;
    // True when "All Data (Data Entry and Image Data)" is chosen.
    bool FDeleteImageData = false;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void RadioGroupDeleteConditionClick(QObject* Sender);
    // Asks about the folder of that name; the modal result (FDeleteImageData
    // then holds the choice).
    int AskFor(const QString& folderName);
};

extern TFormDeleteDB* FormDeleteDB;
