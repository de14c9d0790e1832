#pragma once
// A memo that holds a whole help text of "@"-headed sections and shows the
// section of its current HelpID. Every help text ends with an end-marker line
// such as "@END", so that the last section has an end.

#include "platform/vcl/StdCtrls.h"

class THelpWin : public TMemo {
    Q_OBJECT
public:
    explicit THelpWin(QWidget* parent = nullptr);

    [[nodiscard]] bool EditDisable() const { return editDisable_; }
    void setEditDisable(bool on);
    [[nodiscard]] QString DataDirectory() const { return dataDirectory_; }
    void setDataDirectory(const QString& v) { dataDirectory_ = v; }
    [[nodiscard]] QString DataBaseName() const { return dataBaseName_; }
    void setDataBaseName(const QString& v) { dataBaseName_ = v; }
    [[nodiscard]] QString DataName() const { return dataName_; }
    void setDataName(const QString& v) { dataName_ = v; }
    [[nodiscard]] QString HelpID() const { return helpId_; }
    // Shows the lines after the first line containing "@" + id up to the next
    // line containing "@"; without such a header or end the text stays.
    void SetHelpID(const QString& id);

private:
    TMemo* hidden_ = nullptr;
    bool loaded_ = false;
    bool editDisable_ = false;
    QString dataDirectory_;
    QString dataBaseName_;
    QString dataName_;
    QString helpId_;
};
