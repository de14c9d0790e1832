#pragma once
// The image-title dialog ("Input Image Title"): the image store parks the
// proposed title in FTitle (and a comment in FComment, which the dialog only
// keeps), shows it modally and takes the title back after OK.

#include <QPointer>

#include "platform/vcl/Forms.h"

class TButton;
class TImageInfo;
class TEdit;
class TLabel;

class TFormSaveImage : public TForm
{
    Q_OBJECT
public:
    explicit TFormSaveImage(QWidget* parent = nullptr);

    TLabel* LabelTitle;
    TEdit* EditTitle;
    TButton* OKBtn;
    TButton* CancelBtn;
    QString FTitle;
    QString FComment;
    // The picture the title is typed for, named by whoever asks for it: its
    // information takes the title after OK and its overlay is repainted.
    // No other picture's title changes; with none named, none does.
    TImageInfo* TitledInfo = nullptr;
    QPointer<QWidget> TitledOverlay;

    void FormCreate(QObject* Sender) override;
    // The box shows FTitle, all of it selected.
    void FormShow(QObject* Sender) override;
    // FTitle takes the box's text and becomes the title of the picture it
    // was typed for; the dialog closes with OK.
    void OKBtnClick(QObject* Sender);
    // A carriage return or line feed typed in the box is OK, Escape is
    // Cancel; either key is consumed.
    void EditTitleKeyPress(char& Key);
};

extern TFormSaveImage* FormSaveImage;
