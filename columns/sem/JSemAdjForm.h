#pragma once
// The SEM-2 Optics Controller window. It owns the J-type column's condition
// record (`JSEMData`, created when the option "JSEM" is installed), which the
// rest of the program reaches through `FormJSemAdj`. Its creation declares
// the J-type column to the instrument link and makes sure the column holds
// the SED and AFC factors; its controls come with the column adjustment
// windows.

#include <memory>

#include "columns/sem/JSEMData.h"
#include "platform/vcl/Forms.h"

class TFormJSemAdj : public TForm
{
    Q_OBJECT
public:
    // The start-up SED check's passes and the wait before each comparison.
    static constexpr int kSedCheckPasses = 10;
    static constexpr int kSedCheckWaitMs = 500;
    // How close the column's factors must come to the record's.
    static constexpr double kSedCheckTolerance = 0.002;

    explicit TFormJSemAdj(QWidget* parent = nullptr);
    ~TFormJSemAdj() override;

    std::unique_ptr<TJSEMData> JSEMData;

    // Takes the column's present read-backs into the data before the first
    // "Extra" condition (on virtual hardware the data keep what was set).
    void ReadColumn();

    // Loads "SED_FACTOR.ssf" and the AFC parameters until the column holds
    // them, at most ten passes of 500 ms; then the error message.
    void CheckSedParameters();

    void FormCreate(QObject* Sender) override;
    void FormDestroy(QObject* Sender) override;

private:
    [[nodiscard]] bool loadSedParameters();
    [[nodiscard]] bool columnHoldsSedParameters() const;
};

extern TFormJSemAdj* FormJSemAdj;
