#pragma once
// "LDF Converter": reads an inspection list (".ldf") into its data object
// for the linkage window, and shows a list it reads by itself.

#include <memory>

#include "platform/defectconvert/LdfData.h"
#include "platform/vcl/Forms.h"

class TLabel;
class TMemo;
class TKyrBtn;

class TFormLDFConverter : public TForm
{
    Q_OBJECT
public:
    explicit TFormLDFConverter(QWidget* parent = nullptr);

    TKyrBtn* BtnConvert;
    TLabel* LabelLotID;
    TLabel* LabelWaferID;
    TLabel* LabelMaskSize;
    TMemo* Memo1;
    TLDFData Data;

    // True when the header and the list were read.
    bool ConvertLdfFile(const QString& fileName);
    [[nodiscard]] int GetCount() const { return Data.Count < 1 ? 0 : Data.Count; }
    [[nodiscard]] QString GetLotID() const { return Data.LotID; }
    [[nodiscard]] QString GetWaferID() const { return Data.WaferID; }
    [[nodiscard]] double GetSampleSize() const { return Data.SampleSize; }
    [[nodiscard]] int GetNo(int i) const { return record(i).No; }
    [[nodiscard]] double GetX(int i) const { return record(i).X; }
    [[nodiscard]] double GetY(int i) const { return record(i).Y; }
    [[nodiscard]] double GetValue3(int i) const { return record(i).Value3; }
    [[nodiscard]] double GetValue4(int i) const { return record(i).Value4; }
    [[nodiscard]] int GetValue5(int i) const { return record(i).Value5; }
    [[nodiscard]] int GetSizeX(int i) const { return record(i).SizeX; }
    [[nodiscard]] int GetSizeY(int i) const { return record(i).SizeY; }
    [[nodiscard]] int GetClassCode(int i) const { return record(i).ClassCode; }
    // "Convert": asks for a file and lists it.
    void BtnConvertClick();

private:
    [[nodiscard]] TLDFRecord record(int i) const
    {
        return i >= 0 && i < static_cast<int>(Data.Records.size()) ? Data.Records[static_cast<size_t>(i)] : TLDFRecord();
    }
};

extern TFormLDFConverter* FormLDFConverter;
