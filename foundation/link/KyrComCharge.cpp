// The charge neutraliser (E-shower) and the CPD detector servers: the link
// passes on what its callers give.
#include "foundation/link/KyrCom.h"

// Each setter forwards one value to the E-shower or the CPD server and passes the call's result to
// OleCheck, which raises on a failure code. No value is range-checked or remembered here.
void TKyrCom::SetEShowerParam1(double value) { OleCheck(sockEShower98_->SetParam1(value)); }
void TKyrCom::SetEShowerParam2(double value) { OleCheck(sockEShower98_->SetParam2(value)); }
void TKyrCom::SetEShowerParam3(double value) { OleCheck(sockEShower98_->SetParam3(value)); }
void TKyrCom::SetEShowerParam4(double value) { OleCheck(sockEShower98_->SetParam4(value)); }
void TKyrCom::SetEGunCLValue(double value) { OleCheck(sockEShower98_->SetEGunCL(value)); }
void TKyrCom::SetEShowerSetValue(double value) { OleCheck(sockEShower98_->SetSetValue(value)); }
void TKyrCom::SetEShowerMode(int32_t mode) { OleCheck(sockEShower98_->SetMode(mode)); }

void TKyrCom::SetCPDValueA(double value) { OleCheck(sockCPD98_->SetValueA(value)); }
void TKyrCom::SetCPDValueB(double value) { OleCheck(sockCPD98_->SetValueB(value)); }
// The mask keeps bits 0 to 6 and drops bit 7, so 0xFF is sent as 0x7F and 0x80 as 0.
void TKyrCom::SetCPDSwitch(uint8_t bits) { OleCheck(sockCPD98_->SetSwitch(bits & 0x7F)); }
